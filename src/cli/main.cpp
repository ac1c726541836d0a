// ombrix-cli: the client's core without windows.

#include "cli/commands.h"

#include "app/app_paths.h"
#include "net/http_client.h"
#include "service/build_settings.h"
#include "service/settings.h"

#include <cstdio>
#include <filesystem>

namespace ombrix::cli {

int UsageError(const std::string& message)
{
    std::fprintf(stderr,
                 "ombrix-cli: %s\n"
                 "usage: ombrix-cli [--app-folder DIR] [--json] COMMAND ...\n"
                 "  account check --user U [--password-stdin]\n"
                 "  account remember --user U [--password-stdin]\n"
                 "  account forget\n"
                 "  account recall [--reveal]\n"
                 "  settings get SECTION KEY\n"
                 "  settings set SECTION KEY VALUE\n",
                 message.c_str());
    return kExitUsage;
}

namespace {

int Run(int argc, char** argv)
{
    std::string error;
    const auto args = ParseArguments(argc, argv, {"json", "password-stdin", "reveal", "help"},
                                     {"app-folder", "user"}, error);
    if (!args) return UsageError(error);
    if (args->Flag("help")) return UsageError("help");
    if (args->words.empty()) return UsageError("no command given");

    const std::string exe = app::ExecutablePath();
    app::SetAppPath(exe);
    if (const auto folder = args->Option("app-folder")) {
        std::error_code ec;
        if (!std::filesystem::is_directory(*folder, ec))
            return UsageError("--app-folder " + *folder + " is not a folder");
        app::SetAppFolder(std::filesystem::absolute(*folder, ec).string());
    }
    service::ApplyBuildSettings(service::LoadBuildSettings(service::SettingsFilePath()));
    net::HttpOptions http = net::CurrentHttpOptions();
    http.userAgent = std::filesystem::path(exe).filename().string();
    net::SetHttpOptions(http);

    const std::string& group = args->words[0];
    if (group == "account") return RunAccountCommand(*args);
    if (group == "settings") return RunSettingsCommand(*args);
    return UsageError("unknown command " + group);
}

}  // namespace
}  // namespace ombrix::cli

int main(int argc, char** argv)
{
    return ombrix::cli::Run(argc, argv);
}
