// ombrix-cli: the client's core without windows.

#include "cli/commands.h"

#include "core/common/app_paths.h"
#include "core/common/trace.h"
#include "core/net/http_client.h"
#include "core/service/build_settings.h"
#include "core/service/settings.h"

#include <cstdio>
#include <filesystem>

namespace ombrix::cli {

int UsageError(const std::string& message)
{
    std::fprintf(stderr,
                 "ombrix-cli: %s\n"
                 "usage: ombrix-cli [--app-folder DIR] [--json] [--trace] COMMAND ...\n"
                 "  account check --user U [--password-stdin]\n"
                 "  account remember --user U [--password-stdin]\n"
                 "  account forget\n"
                 "  account recall [--reveal]\n"
                 "  settings get SECTION KEY\n"
                 "  settings set SECTION KEY VALUE\n"
                 "  ping HOST ...\n"
                 "  tunnel-snapshot\n"
                 "  tunnel-address [--snapshot A,B,...]\n"
                 "  route add DESTINATION MASK GATEWAY\n"
                 "  catalogue\n"
                 "  lines --tier N\n"
                 "  games [--search TEXT]\n"
                 "  routes --game NAME [--apply --gateway ADDRESS]\n"
                 "  data decode seti|glist|rlist|user FILE\n"
                 "  data encode seti|glist|rlist|user PLAIN OUT\n"
                 "  connect --user U (--line NAME | --last) [--game NAME] [--yes]\n"
                 "  disconnect\n"
                 "  status\n",
                 message.c_str());
    return kExitUsage;
}

namespace {

int Run(int argc, char** argv)
{
    std::string error;
    const auto args = ParseArguments(
        argc, argv, {"json", "password-stdin", "reveal", "help", "trace", "apply", "last", "yes"},
        {"app-folder", "user", "snapshot", "tier", "search", "game", "gateway", "line"}, error);
    if (!args) return UsageError(error);
    if (args->Flag("help")) return UsageError("help");
    if (args->words.empty()) return UsageError("no command given");
    // Diagnostic lines go to standard error, so that standard output stays the result.
    if (args->Flag("trace")) common::SetTraceSink(common::MakeStreamTraceSink(stderr));

    const std::string exe = common::ExecutablePath();
    common::SetAppPath(exe);
    if (const auto folder = args->Option("app-folder")) {
        std::error_code ec;
        if (!std::filesystem::is_directory(*folder, ec))
            return UsageError("--app-folder " + *folder + " is not a folder");
        common::SetAppFolder(std::filesystem::absolute(*folder, ec).string());
    }
    service::ApplyBuildSettings(service::LoadBuildSettings(service::SettingsFilePath()));
    net::InitializeHttp();
    net::HttpOptions http = net::CurrentHttpOptions();
    http.userAgent = std::filesystem::path(exe).filename().string();
    net::SetHttpOptions(http);

    const std::string& group = args->words[0];
    if (group == "account") return RunAccountCommand(*args);
    if (group == "settings") return RunSettingsCommand(*args);
    if (group == "ping") return RunPingCommand(*args);
    if (group == "tunnel-snapshot") return RunTunnelSnapshotCommand(*args);
    if (group == "tunnel-address") return RunTunnelAddressCommand(*args);
    if (group == "route") return RunRouteCommand(*args);
    if (group == "catalogue" || group == "lines" || group == "games" || group == "routes" ||
        group == "data")
        return RunCatalogCommand(*args);
    if (group == "connect") return RunConnectCommand(*args);
    if (group == "disconnect") return RunDisconnectCommand(*args);
    if (group == "status") return RunStatusCommand(*args);
    return UsageError("unknown command " + group);
}

}  // namespace
}  // namespace ombrix::cli

int main(int argc, char** argv)
{
    return ombrix::cli::Run(argc, argv);
}
