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
#include <string_view>
#include <vector>

namespace ombrix::cli {

namespace {

constexpr const char* kUsage =
    "usage: ombrix-cli [--app-folder DIR] [--json] [--trace] COMMAND ...\n"
    "       ombrix-cli --help | --version\n"
    "  account check --user U [--password-stdin]\n"
    "  account remember --user U [--password-stdin]\n"
    "  account forget\n"
    "  account recall [--reveal]\n"
    "  settings get SECTION KEY\n"
    "  settings set SECTION KEY VALUE\n"
    "  ping HOST ...\n"
    "  ping --burst N [--interval MS] HOST ...\n"
    "  tunnel-snapshot\n"
    "  tunnel-address [--snapshot A,B,...]\n"
    "  route add DESTINATION MASK GATEWAY\n"
    "  catalogue\n"
    "  lines --tier N [--burst [N]]\n"
    "  monitor --line NAME [--seconds S]\n"
    "  games [--search TEXT]\n"
    "  routes --game NAME [(--apply | --remove) --gateway ADDRESS]\n"
    "  data decode seti|glist|rlist|user FILE\n"
    "  data encode seti|glist|rlist|user PLAIN OUT\n"
    "  connect --user U (--line NAME | --last) [--game NAME] [--yes] [--stay]\n"
    "  disconnect\n"
    "  status\n"
    "  doctor\n";

}  // namespace

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "ombrix-cli: %s\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

namespace {

// The program's own options; every command accepts them.
const OptionNames kProgramOptions{{"json", "help", "trace", "version"}, {"app-folder"}};

// A command: its first word, its second word where the group has verbs, what runs it and the
// options it takes besides the program's own.
struct Command
{
    std::string_view group;
    std::string_view verb;  // empty: any second word (or none)
    int (*run)(const Arguments&);
    OptionNames options;

    std::string Name() const
    {
        return verb.empty() ? std::string(group) : std::string(group) + " " + std::string(verb);
    }
};

// Looked up in this order, so a group's verbs come before the group's catch-all entry, which
// takes no options and leaves the usage error about the verb to the group.
const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        {"account", "check", RunAccountCommand, {{"password-stdin"}, {"user"}}},
        {"account", "remember", RunAccountCommand, {{"password-stdin"}, {"user"}}},
        {"account", "forget", RunAccountCommand, {}},
        {"account", "recall", RunAccountCommand, {{"reveal"}, {}}},
        {"account", "", RunAccountCommand, {}},
        {"settings", "", RunSettingsCommand, {}},
        {"ping", "", RunPingCommand, {{}, {"burst", "interval"}}},
        {"tunnel-snapshot", "", RunTunnelSnapshotCommand, {}},
        {"tunnel-address", "", RunTunnelAddressCommand, {{}, {"snapshot"}}},
        {"route", "", RunRouteCommand, {}},
        {"catalogue", "", RunCatalogCommand, {}},
        {"lines", "", RunCatalogCommand, {{}, {"tier"}, {"burst"}}},
        {"monitor", "", RunMonitorCommand, {{}, {"line", "seconds"}}},
        {"games", "", RunCatalogCommand, {{}, {"search"}}},
        {"routes", "", RunCatalogCommand, {{"apply", "remove"}, {"game", "gateway"}}},
        {"data", "", RunCatalogCommand, {}},
        {"connect",
         "",
         RunConnectCommand,
         {{"password-stdin", "last", "yes", "stay"}, {"user", "line", "game"}}},
        {"disconnect", "", RunDisconnectCommand, {}},
        {"status", "", RunStatusCommand, {}},
        {"doctor", "", RunDoctorCommand, {}},
    };
    return commands;
}

const Command* FindCommand(const std::vector<std::string>& words)
{
    for (const Command& c : Commands()) {
        if (words[0] != c.group) continue;
        if (c.verb.empty() || (words.size() > 1 && words[1] == c.verb)) return &c;
    }
    return nullptr;
}

int Run(int argc, char** argv)
{
    // A first reading with every option name finds the command; the second allows only the
    // command's own options.
    OptionNames anyOption = kProgramOptions;
    for (const Command& c : Commands()) anyOption.Add(c.options);
    std::string error;
    const auto line = ParseArguments(argc, argv, anyOption, error);
    if (!line) return UsageError(error);
    if (line->Flag("help")) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (line->Flag("version")) {
        std::printf("ombrix-cli %s\n", kVersion);
        return kExitOk;
    }
    if (line->words.empty()) return UsageError("no command given");
    const Command* command = FindCommand(line->words);
    if (!command) return UsageError("unknown command " + line->words[0]);
    OptionNames allowed = kProgramOptions;
    allowed.Add(command->options);
    const auto args = ParseArguments(argc, argv, allowed, error);
    if (!args) return UsageError(command->Name() + ": " + error);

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
