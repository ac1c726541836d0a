#include "cli/burst_output.h"
#include "cli/commands.h"
#include "cli/message_output.h"
#include "cli/output.h"
#include "cli/program_files.h"
#include "cli/route_output.h"

#include "core/catalogue/catalogue_refresh.h"
#include "core/catalogue/data_scramble.h"
#include "core/catalogue/game_table.h"
#include "core/catalogue/server_table.h"
#include "core/common/messages.h"
#include "core/net/burst_ping.h"
#include "core/net/route_helper.h"
#include "core/platform/atomic_file.h"
#include "core/platform/regular_file.h"
#include "core/session/line_list.h"
#include "core/session/route_list.h"
#include "core/session/startup.h"
#include "core/text/text_codec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

namespace ombrix::cli {
namespace {

nlohmann::ordered_json CatalogueJson(int state, const catalogue::Catalogue& catalogue)
{
    nlohmann::ordered_json servers = nlohmann::ordered_json::array();
    for (const catalogue::ServerRecord& r : catalogue.Servers())
        servers.push_back({{"name", r.name},
                           {"address", r.address},
                           {"groups", r.groups},
                           {"tiers", r.tiers},
                           {"rtt", r.rtt}});
    nlohmann::ordered_json addresses = nlohmann::ordered_json::array();
    for (const catalogue::AddressEntry& a : catalogue.Addresses())
        addresses.push_back({{"address", a.address}, {"rtt", a.rtt}});
    return {{"state", state}, {"servers", servers}, {"addresses", addresses}};
}

int Catalogue(const Arguments& args)
{
    session::ClientState client;
    const int state = LoadCatalogue(client);
    PrintResult(CatalogueJson(state, client.Catalogue()), args.Flag("json"));
    return state == catalogue::kNetCheckComplete ? kExitOk : kExitFailed;
}

int Lines(const Arguments& args)
{
    const auto tier = args.Option("tier");
    if (!tier || tier->empty()) return UsageError("lines needs --tier N");
    char* end = nullptr;
    const long value = std::strtol(tier->c_str(), &end, 10);
    if (*end != '\0') return UsageError("--tier needs a number");
    std::optional<net::BurstSettings> burst;
    if (args.Option("burst")) {
        burst = BurstOptions(args);
        if (!burst) return kExitUsage;
    }
    session::ClientState client;
    const int state = LoadCatalogue(client);
    const catalogue::ServerList& servers = client.Catalogue().Servers();
    const std::vector<std::string> names = session::FillLineList(servers, static_cast<int>(value));
    if (!burst) {
        PrintResult({{"lines", names}}, args.Flag("json"));
        return state == catalogue::kNetCheckComplete ? kExitOk : kExitFailed;
    }
    // Each offered line with its server's address and the burst's figures for it.
    std::vector<std::string> addresses;
    for (const std::string& name : names) {
        const auto server = std::find_if(servers.begin(), servers.end(),
                                         [&name](const auto& r) { return r.name == name; });
        addresses.push_back(server == servers.end() ? std::string() : server->address);
    }
    const auto figures = net::PingHostsBurst(addresses, *burst);
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < names.size(); ++i) {
        nlohmann::ordered_json line{{"name", names[i]}, {"address", addresses[i]}};
        AddBurstFigures(line, figures[i]);
        lines.push_back(line);
    }
    PrintResult({{"lines", lines}}, args.Flag("json"));
    return state == catalogue::kNetCheckComplete ? kExitOk : kExitFailed;
}

// The game table as the main window loads it; its message is printed when that fails.
bool LoadGameTable(session::ClientState& client)
{
    const common::Status loaded = session::LoadGames(client, common::kMainWindowGameFileMessage,
                                                     ProgramFile(catalogue::kGameFileName));
    if (!loaded) PrintFailure(loaded.failure());
    return loaded.ok();
}

int Games(const Arguments& args)
{
    session::ClientState client;
    if (!LoadGameTable(client)) return kExitFailed;
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    if (const auto search = args.Option("search")) {
        for (const std::string& name : catalogue::SearchGames(client.games, *search))
            out.push_back(name);
    } else {
        for (const catalogue::GameEntry& g : client.games)
            out.push_back(
                {{"short", g.shortName}, {"name", g.displayName}, {"route_key", g.routeKey}});
    }
    std::cout << out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
              << std::endl;
    return kExitOk;
}

int Routes(const Arguments& args)
{
    const auto game = args.Option("game");
    if (!game) return UsageError("routes needs --game NAME");
    const auto gateway = args.Option("gateway");
    const bool apply = args.Flag("apply");
    const bool remove = args.Flag("remove");
    if (apply && remove) return UsageError("routes takes --apply or --remove, not both");
    if ((apply || remove) && !gateway)
        return UsageError(std::string("routes ") + (apply ? "--apply" : "--remove") +
                          " needs --gateway ADDRESS");
    session::ClientState client;
    if (!LoadGameTable(client)) return kExitFailed;

    if (apply || remove) {
        const auto routeFile = ProgramFile(session::kRouteFileName);
        auto changed = apply ? session::AddGameRoutes(client.games, *game, *gateway, routeFile)
                             : session::RemoveGameRoutes(client.games, *game, *gateway, routeFile);
        if (!changed) {
            PrintFailure(changed.failure());
            return kExitFailed;
        }
        nlohmann::ordered_json out;
        out["routes"] = RouteEntryList(changed->changed);
        out["refused"] = RefusedRouteList(changed->refused);
        std::cout << out.dump() << std::endl;
        return changed->refused.empty() ? kExitOk : kExitFailed;
    }
    // Any valid gateway serves to tell which entries the route helper would take.
    auto found = session::RoutesOfGame(client.games, *game, ProgramFile(session::kRouteFileName));
    if (!found) {
        PrintFailure(found.failure());
        return kExitFailed;
    }
    std::vector<session::RouteEntry> entries;
    for (const auto& entry : *found)
        if (net::MakeRouteRequest(entry.destination, entry.mask, gateway.value_or("10.0.0.1")))
            entries.push_back(entry);
    std::cout << RouteEntryList(entries).dump() << std::endl;
    return kExitOk;
}

// The scramble of each data file kind; both directions are the same call with a flag.
std::optional<std::string> Transform(const std::string& kind, std::string_view bytes, bool encode)
{
    if (kind == "seti" || kind == "rlist")
        return encode ? catalogue::ScrambleWithOffset(bytes)
                      : catalogue::UnscrambleWithOffset(bytes);
    if (kind == "glist" || kind == "user") return catalogue::XorWithKey(bytes);
    return std::nullopt;
}

// The input of "data decode" and "data encode": a regular file no larger than the largest data
// file any reader takes.
std::optional<std::string> ReadDataInput(const std::string& path)
{
    platform::FileBytes read = platform::ReadRegularFile(path, catalogue::kGameFileCap);
    if (!read) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(),
                     platform::FileReadErrorText(read.error));
        return std::nullopt;
    }
    return std::move(read.bytes);
}

int Data(const Arguments& args)
{
    const std::string verb = args.words.size() > 1 ? args.words[1] : "";
    if (verb == "decode" && args.words.size() == 4) {
        const auto stored = ReadDataInput(args.words[3]);
        if (!stored) return kExitFailed;
        const auto plain = Transform(args.words[2], *stored, false);
        if (!plain) return UsageError("data kinds: seti, glist, rlist, user");
        std::cout << platform::AnsiToUtf8(*plain) << std::flush;
        return kExitOk;
    }
    if (verb == "encode" && args.words.size() == 5) {
        const auto text = ReadDataInput(args.words[3]);
        if (!text) return kExitFailed;
        const auto stored = Transform(args.words[2], platform::Utf8ToAnsi(*text), true);
        if (!stored) return UsageError("data kinds: seti, glist, rlist, user");
        if (!platform::ReplaceFileAtomically(args.words[4], *stored)) {
            std::fprintf(stderr, "cannot write %s\n", args.words[4].c_str());
            return kExitFailed;
        }
        return kExitOk;
    }
    return UsageError("data decode KIND FILE | data encode KIND PLAIN OUT");
}

}  // namespace

int LoadCatalogue(session::ClientState& state)
{
    // Status texts of the catalogue work are progress for the user: they go to standard error,
    // as do its message boxes.
    class StderrCatalogueObserver final : public catalogue::CatalogueObserver
    {
    public:
        void SetStatusText(std::string_view text) override { PrintMessage(text); }
        void NetCheckDone() override {}
        void ReportFailure(const common::Failure& failure) override { PrintFailure(failure); }
    };
    // The program ends right after: its workers are joined, not left running into the exit.
    std::vector<std::thread> workers;
    catalogue::CatalogueOptions options;
    options.startWorker = [&workers](std::function<void()> body) {
        workers.emplace_back(std::move(body));
    };
    const common::Status started = catalogue::StartCatalogue(
        state.SharedCatalogue(), std::make_shared<StderrCatalogueObserver>(), options);
    if (!started) PrintFailure(started.failure());
    const int settled = state.Catalogue().WaitUntilSettled();
    for (std::thread& worker : workers) worker.join();
    return settled;
}

int RunCatalogCommand(const Arguments& args)
{
    const std::string& group = args.words[0];
    if (group != "data" && args.words.size() > 1)
        return UsageError("unexpected word " + args.words[1]);
    if (group == "catalogue") return Catalogue(args);
    if (group == "lines") return Lines(args);
    if (group == "games") return Games(args);
    if (group == "routes") return Routes(args);
    return Data(args);
}

}  // namespace ombrix::cli
