/*
 * Carries out the ping, tunnel and route commands: each checks its words, hands the work to the
 * net functions and prints the outcome through PrintResult. The two tunnel commands work as a pair
 * across separate runs. The first prints a snapshot of addresses as one comma-separated text, and
 * the second takes that text back through --snapshot to find the tunnel's address.
 */
#include "cli/burst_output.h"
#include "cli/commands.h"
#include "cli/output.h"

#include "core/net/burst_ping.h"
#include "core/net/ping_host.h"
#include "core/net/route_helper.h"
#include "core/net/tunnel_address.h"

namespace ombrix::cli {
namespace {

std::vector<std::string> SplitAddressList(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        std::string item = text.substr(start, end - start);
        const std::size_t first = item.find_first_not_of(' ');
        const std::size_t last = item.find_last_not_of(' ');
        if (first != std::string::npos) items.push_back(item.substr(first, last - first + 1));
        // For the last item end is the text's size, so start moves one past it and the loop stops;
        // without the extra step it would never end.
        start = end + 1;
    }
    return items;
}

std::string JoinAddressList(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += ',';
        text += item;
    }
    return text;
}

int RunPingBurst(const Arguments& args, const std::vector<std::string>& hosts)
{
    // An option given without its value is stored as an empty string, so presence alone does not
    // prove that a number was given.
    if (args.Option("burst")->empty()) return UsageError("--burst needs a number of requests");
    const auto settings = BurstOptions(args);
    if (!settings) return kExitUsage;
    const auto results = net::PingHostsBurst(hosts, *settings);
    // Results are matched to hosts by position, so both lists must keep the same order.
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        nlohmann::ordered_json line;
        line["host"] = hosts[i];
        AddBurstFigures(line, results[i]);
        PrintResult(line, args.Flag("json"));
    }
    return kExitOk;
}

}  // namespace

int RunPingCommand(const Arguments& args)
{
    if (args.words.size() < 2) return UsageError("ping needs at least one HOST");
    const std::vector<std::string> hosts(args.words.begin() + 1, args.words.end());
    if (args.Option("burst")) return RunPingBurst(args, hosts);
    // Reached only without --burst, since a burst has already returned above.
    if (args.Option("interval")) return UsageError("--interval goes with --burst");
    const std::vector<int> results = net::PingHosts(hosts);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        nlohmann::ordered_json line;
        line["host"] = hosts[i];
        line["rtt"] = results[i];
        PrintResult(line, args.Flag("json"));
    }
    // The exit code does not depend on the round trips; a script has to read each host's rtt.
    return kExitOk;
}

int RunTunnelSnapshotCommand(const Arguments& args)
{
    if (args.words.size() > 1) return UsageError("unexpected word " + args.words[1]);
    PrintResult({{"snapshot", JoinAddressList(net::TakeTunnelSnapshot())}}, args.Flag("json"));
    return kExitOk;
}

int RunTunnelAddressCommand(const Arguments& args)
{
    if (args.words.size() > 1) return UsageError("unexpected word " + args.words[1]);
    // A missing --snapshot counts as an empty snapshot, not as a usage error.
    const net::TunnelSnapshot snapshot = SplitAddressList(args.Option("snapshot").value_or(""));
    const std::string address = net::FindTunnelAddress(snapshot);
    PrintResult({{"address", address}}, args.Flag("json"));
    // The result line is printed even when no address was found; the exit code tells the two cases
    // apart.
    return address.empty() ? kExitFailed : kExitOk;
}

int RunRouteCommand(const Arguments& args)
{
    // The command's own name is words[0], so "route add" with its three values makes five words.
    if (args.words.size() != 5 || args.words[1] != "add")
        return UsageError("route add DESTINATION MASK GATEWAY");
    const std::string& destination = args.words[2];
    const std::string& mask = args.words[3];
    const std::string& gateway = args.words[4];
    // The request is built only to see whether the three texts are valid and is then dropped;
    // AddRoute gets the texts themselves. Malformed input thus gets its own message before the
    // routing table is touched.
    const bool valid = net::MakeRouteRequest(destination, mask, gateway).has_value();
    if (!valid) {
        std::fprintf(stderr,
                     "not added: destination and gateway must be dotted IPv4 addresses "
                     "and the mask a netmask\n");
        PrintResult({{"ok", false}}, args.Flag("json"));
        return kExitFailed;
    }
    // An empty string means success; any other text is the reason for the refusal.
    const std::string refused = net::AddRoute(destination, mask, gateway);
    if (!refused.empty()) std::fprintf(stderr, "not added: %s\n", refused.c_str());
    PrintResult({{"ok", refused.empty()}}, args.Flag("json"));
    return refused.empty() ? kExitOk : kExitFailed;
}

}  // namespace ombrix::cli
