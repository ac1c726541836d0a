#include "core/session/connect_step.h"

#include "core/common/message_box.h"
#include "core/common/text.h"
#include "core/catalog/server_table.h"
#include "core/session/line_state.h"
#include "core/net/ipv4_text.h"
#include "core/platform/process_rights.h"
#include "core/platform/ras.h"

namespace ombrix::session {
namespace {

void Status(ConnectContext& context, std::string_view text)
{
    if (context.setStatusText) context.setStatusText(text);
}

// The game's routes as NetworkManager takes them with the profile; entries that are not a
// dotted destination with a netmask are skipped, as the route helper skips them.
std::vector<platform::RasRoute> ProfileRoutes(const std::vector<RouteEntry>& entries,
                                              std::vector<RouteEntry>& kept)
{
    std::vector<platform::RasRoute> routes;
    for (const RouteEntry& entry : entries) {
        const auto destination = net::ParseDottedIpv4(entry.destination);
        const auto prefix = net::NetmaskPrefixLength(entry.mask);
        if (!destination || !prefix) continue;
        routes.push_back({net::CanonicalIpv4(*destination), *prefix});
        kept.push_back(entry);
    }
    return routes;
}

}  // namespace

int ResolveLine(std::string_view lineText)
{
    const catalog::ServerList& servers = catalog::ServerTable();
    for (std::size_t i = 0; i < servers.size(); ++i)
        if (servers[i].name == lineText) return static_cast<int>(i);
    return -1;
}

ConnectReport RunConnectCommand(ConnectContext& context, const ConnectChoice& choice)
{
    ConnectReport report;
    if (LineChoice() == kLineNotReady) return report;
    if (context.account.alreadyOnline != 0) {
        common::ShowMessageBox(kAlreadyOnlineMessage, common::MessageIcon::Warning);
        report.outcome = ConnectOutcome::AlreadyOnline;
        return report;
    }
    ChosenLine() = ResolveLine(choice.lineText);
    // A line from the list must be a catalogue record; the last line can be dialled by itself.
    if (ChosenLine() < 0 && LineChoice() != kLineFromLast) {
        report.outcome = ConnectOutcome::UnknownLine;
        return report;
    }
    if (context.account.expired == 0) {
        const int rtt = ChosenLine() >= 0 ? catalog::ServerTable()[ChosenLine()].rtt : 0;
        if (rtt > kSlowLineLimit &&
            common::ShowMessageBox(kSlowLineQuestion, common::MessageIcon::Question,
                                common::MessageButtons::YesNo) != common::MessageAnswer::Yes) {
            report.outcome = ConnectOutcome::SlowLineDeclined;
            return report;
        }
        return RunConnectStep(context, choice);
    }
    if (context.account.expired == 1) {
        common::ShowMessageBox(kExpiredMessage, common::MessageIcon::Warning);
        Status(context, kExpiredStatus);
        report.outcome = ConnectOutcome::Expired;
    }
    return report;
}

ConnectReport RunConnectStep(ConnectContext& context, const ConnectChoice& choice)
{
    ConnectReport report;
    const bool fromTable = LineChoice() != kLineFromLast && ChosenLine() >= 0;
    if (fromTable) {
        const catalog::ServerRecord& line = catalog::ServerTable()[ChosenLine()];
        report.lineAddress = line.address;
        report.lineName = line.name;
    } else {
        report.lineAddress = LastLine().address;
        report.lineName = LastLine().name;
    }
    Status(context, kConnectingStatus);
    context.snapshot = net::TakeTunnelSnapshot();

    const bool gameTier = context.account.serviceTier == kGameTier;
    report.tunnelMode = gameTier ? net::kTunnelSplit : net::kTunnelFull;
    // A process that may not change the routing table hands the game's routes to
    // NetworkManager with the profile; they then lead through the tunnel as it comes up.
    std::vector<platform::RasRoute> profileRoutes;
    if (gameTier && !platform::MayChangeRoutes()) {
        report.routesByNetworkManager = true;
        profileRoutes = ProfileRoutes(RoutesOfGame(choice.gameText), report.routes);
    }

    if (!context.dialer->Connect(report.lineAddress, context.account.userName,
                                 context.account.password, report.tunnelMode,
                                 std::move(profileRoutes))) {
        Status(context, kConnectFailedStatus);
        report.routes.clear();
        report.outcome = ConnectOutcome::Failed;
        return report;
    }
    report.outcome = ConnectOutcome::Connected;
    Status(context, report.lineName);
    if (ChosenLine() >= 0) {
        const catalog::ServerRecord& chosen = catalog::ServerTable()[ChosenLine()];
        LastLine().address =
            std::string(common::CutToUtf16Units(chosen.address, kLastLineAddressUnits));
        LastLine().name = std::string(common::CutToUtf16Units(chosen.name, kLastLineNameUnits));
    }
    report.tunnelAddress = net::FindTunnelAddress(context.snapshot);
    if (gameTier && !report.routesByNetworkManager)
        report.routes = AddGameRoutes(choice.gameText, report.tunnelAddress);
    return report;
}

void RunDisconnect(ConnectContext& context)
{
    context.dialer->HangUp();
    Status(context, kDisconnectedStatus);
}

void RenewAddresses()
{
    platform::RenewAdapterAddresses();
}

}  // namespace ombrix::session
