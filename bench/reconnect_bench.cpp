// Time from a dropped connection to the first try of dialling it again: `ombrix-cli connect
// --stay` against the scripted NetworkManager (nm_mock.py) on a private system bus and an
// ombrix-server of its own; each round drops the VPN (the mock's DropVpn) and takes, from the
// mock's log, the time from the drop to the next activation request. The reconnect plan waits
// 1 s before that try, so the floor is 1 s.
//
//   ombrix_reconnect_bench [--rounds N]

#include "dialer_peers.h"

#include "support/temp_dir.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

const std::string kCli = OMBRIX_CLI_EXE;
const std::string kServer = OMBRIX_SERVER_EXE;

bool Run(const std::vector<std::string>& args, const std::string& input, const std::string& dir)
{
    const auto r = ombrix::test::RunProgram(kServer, args, input, dir);
    if (r.exit_code != 0) std::fprintf(stderr, "%s\n", r.err.c_str());
    return r.exit_code == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    ombrix::test::TempDir service, app, work, config;
    ombrix::test::ScopedEnv configEnv("XDG_CONFIG_HOME", config.path().string());
    const std::string db = service.File("service.db");
    const std::string dir = service.path().string();
    if (!Run({"init", "--db", db}, "", dir) ||
        !Run({"account", "add", "--db", db, "--user", "bench", "--group", "1", "--tier", "3"},
             "bench-pw\n", dir) ||
        !Run({"line", "add", "--db", db, "--name", "线路一", "--address", "127.0.0.11", "--groups",
              "1", "--tiers", "3", "--rtt", "20"},
             "", dir))
        return 1;
    ombrix::test::BackgroundProgram server(kServer, {"serve", "--db", db, "--port", "0"});
    const std::string listening = server.ReadLine();
    if (!listening.starts_with("listening on ")) return 1;
    app.Write("setting.ini", "[Information]\r\nversion=5.5.0.1\r\n[Build]\r\nServiceBase=" +
                                 listening.substr(13) + "newip/\r\n");

    ombrix::test::PrivateSystemBus bus;
    if (!bus.problem().empty()) {
        std::fprintf(stderr, "%s\n", bus.problem().c_str());
        return 1;
    }
    ombrix::test::MockNetworkManager mock;
    if (!mock.problem().empty()) {
        std::fprintf(stderr, "%s\n", mock.problem().c_str());
        return 1;
    }

    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    ombrix::test::BackgroundProgram stay(
        kCli,
        {"--app-folder", app.path().string(), "--json", "connect", "--user", "bench",
         "--password-stdin", "--line", "线路一", "--stay"},
        "bench-pw\n");
    std::filesystem::current_path(old);
    if (json::parse(stay.ReadLine(), nullptr, false)["outcome"] != "connected") return 1;
    stay.ReadLine();  // {"event":"connected"}

    std::vector<double> figures;
    for (int round = 0; round < rounds; ++round) {
        if (!mock.DropVpn("/", 3).empty()) return 1;
        // dropped, reconnecting, reconnected
        std::string last;
        for (int i = 0; i < 3; ++i) last = stay.ReadLine();
        if (json::parse(last, nullptr, false)["event"] != "reconnected") {
            std::fprintf(stderr, "no reconnect: %s\n", last.c_str());
            return 1;
        }
        const long long dropped = mock.Events("drop").back()["at"].get<long long>();
        const long long activated = mock.Events("activate").back()["at"].get<long long>();
        figures.push_back((activated - dropped) / 1e6);
        std::printf("round %d: %.1f ms\n", round + 1, figures.back());
    }
    stay.SignalAndWait(SIGTERM);
    std::sort(figures.begin(), figures.end());
    std::printf(
        "drop to the first try: median %.1f ms, slowest %.1f ms, fastest %.1f ms "
        "(%d rounds; the plan's wait is 1000 ms)\n",
        figures[figures.size() / 2], figures.back(), figures.front(), rounds);
    return 0;
}
