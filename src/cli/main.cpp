// ombrix-cli: the client's core without windows.

#include "cli/commands.h"
#include "cli/program_files.h"

#include "core/common/app_paths.h"
#include "core/common/trace.h"
#include "core/net/http_client.h"
#include "core/platform/core_dumps.h"
#include "core/service/build_settings.h"
#include "core/session/user_program_folder.h"
#include "ombrix_version.h"

#include <cstdio>
#include <filesystem>

namespace ombrix::cli {

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "ombrix-cli: %s\n%s", message.c_str(), UsageText().c_str());
    return kExitUsage;
}

namespace {

int Run(int argc, char** argv)
{
    auto line = ReadCommandLine(argc, argv);
    if (!line) return UsageError(line.error().message);
    if (line->help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOk;
    }
    if (line->version) {
        std::printf("ombrix-cli %s\n", kVersion);
        return kExitOk;
    }
    const Command* command = line->command;
    const Arguments* args = &line->args;

    // Diagnostic lines go to standard error, so that standard output stays the result.
    if (args->Flag("trace")) common::SetTraceSink(common::MakeStreamTraceSink(stderr));

    // The per-user program folder below becomes the working folder: the data commands' file
    // names are taken from where the command was given.
    Arguments given = *args;
    if (given.words[0] == "data") {
        std::error_code ec;
        for (std::size_t i = 3; i < given.words.size(); ++i)
            given.words[i] = std::filesystem::absolute(given.words[i], ec).string();
    }

    const std::string exe = common::ExecutablePath();
    common::SetAppPath(exe);
    session::ProgramFolder chosen;
    if (const auto folder = args->Option("app-folder")) {
        std::error_code ec;
        if (!std::filesystem::is_directory(*folder, ec))
            return UsageError("--app-folder " + *folder + " is not a folder");
        common::SetAppFolder(std::filesystem::absolute(*folder, ec).string());
        chosen.folder = chosen.installedFolder = common::AppFolder();
        SetProgramFileFolder(chosen.folder);
    } else {
        chosen = session::UseUserProgramFolderWhereReadOnly();
        if (chosen.refusal) {
            std::fprintf(stderr, "ombrix-cli: %s\n", chosen.refusal->text.c_str());
            return kExitFailed;
        }
        if (!chosen.problem.empty())
            std::fprintf(stderr, "ombrix-cli: %s\n", chosen.problem.c_str());
    }
    service::ApplyBuildSettings(session::LoadProgramBuildSettings(chosen));
    net::InitializeHttp();
    net::HttpOptions http = net::CurrentHttpOptions();
    http.userAgent = std::filesystem::path(exe).filename().string();
    net::SetHttpOptions(http);

    return command->run(given);
}

}  // namespace
}  // namespace ombrix::cli

int main(int argc, char** argv)
{
    // A crash must not leave the password in a core file.
    ombrix::platform::DisableCoreDumpsUnlessAsked();
    return ombrix::cli::Run(argc, argv);
}
