#include "core/session/connect_step.h"

#include "core/common/messages.h"
#include "core/common/text.h"
#include "core/net/dial_cause_text.h"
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

// The failure box's text: the dialer's own text, with `causeLine` in place of the line the
// dialer added (`dialerLine`, empty: none).
common::Failure WithCauseLine(common::Failure failure, const std::string& dialerLine,
                              const std::string& causeLine)
{
    const std::string added = "\n" + dialerLine;
    if (!dialerLine.empty() && failure.text.ends_with(added))
        failure.text.resize(failure.text.size() - added.size());
    if (!causeLine.empty()) failure.text += "\n" + causeLine;
    return failure;
}

// A failure that NetworkManager gave no reason for (the L2TP plugin ends every failed set-up
// with reason 0) is named by what the local checks find to block a dial, if anything does.
void ExplainFailure(ConnectReport& report, const ConnectContext& context,
                    const platform::L2tpPluginFacts& plugin)
{
    const bool unexplained =
        report.cause == platform::DialCause::Other && report.reason <= platform::kVpnReasonUnknown;
    if (!unexplained || !context.probes) return;
    const std::vector<Finding> local = DiagnoseLocal(*context.probes);
    const Finding* blocking = FirstBlocking(local);
    if (!blocking) return;
    if (blocking->check == "l2tp-plugin")
        report.cause = plugin.installed ? platform::DialCause::EncryptionUnavailable
                                        : platform::DialCause::PluginMissing;
    report.causeLine = "原因：" + blocking->text;
}

}  // namespace

int ResolveLine(const catalogue::ServerList& servers, std::string_view lineText)
{
    for (std::size_t i = 0; i < servers.size(); ++i)
        if (servers[i].name == lineText) return static_cast<int>(i);
    return -1;
}

ConnectReport RunConnectCommand(ClientState& state, ConnectContext& context,
                                const ConnectChoice& choice)
{
    ConnectReport report;
    if (state.lineChoice == LineChoice::NotReady) return report;
    const service::LoginResult& account = state.login;
    if (account.alreadyOnline != 0) {
        report.failure = common::kAlreadyOnlineMessage;
        report.outcome = ConnectOutcome::AlreadyOnline;
        return report;
    }
    const catalogue::ServerList servers = state.Catalogue().Servers();
    state.chosenLine = ResolveLine(servers, choice.lineText);
    if (account.expired == 0) {
        // A line from the list must be a catalogue record; the last line can be dialled by
        // itself. An expired account hears that it expired, whatever the box holds.
        if (state.chosenLine < 0 && state.lineChoice != LineChoice::FromLast) {
            report.outcome = ConnectOutcome::UnknownLine;
            return report;
        }
        const int rtt = state.chosenLine >= 0 ? servers[state.chosenLine].rtt : 0;
        if (rtt > kSlowLineLimit && !(context.confirmSlowLine && context.confirmSlowLine())) {
            report.outcome = ConnectOutcome::SlowLineDeclined;
            return report;
        }
        return RunConnectStep(state, context, choice);
    }
    if (account.expired == 1) {
        report.failure = common::kExpiredMessage;
        report.finalStatus = common::kExpiredStatus;
        report.outcome = ConnectOutcome::Expired;
    }
    return report;
}

namespace {

// Dials `report`'s line; `chosen` is the catalogue record that becomes the last line.
ConnectReport DialLine(ClientState& state, ConnectContext& context, const ConnectChoice& choice,
                       ConnectReport report, const catalogue::ServerRecord* chosen)
{
    // A plugin that cannot negotiate MPPE is told of before the dial.
    platform::L2tpPluginFacts plugin;
    if (context.probes && context.probes->plugin) {
        plugin = context.probes->plugin();
        if (plugin.installed && PluginNegotiatesMppe(plugin.version) == false && context.warn)
            context.warn(MppeUnavailableText(plugin.version));
    }
    Status(context, common::kConnectingStatus);
    // The tunnel's address is the one "172." address that the dial adds.
    const net::TunnelSnapshot snapshot = net::TakeTunnelSnapshot();

    const bool gameTier = state.login.serviceTier == service::kGameTier;
    report.tunnelMode = gameTier ? net::kTunnelSplit : net::kTunnelFull;
    // A process that may not change the routing table hands the game's routes to
    // NetworkManager with the profile; they then lead through the tunnel as it comes up.
    std::vector<platform::RasRoute> profileRoutes;
    if (gameTier && !platform::MayChangeRoutes()) {
        report.routesByNetworkManager = true;
        auto entries = RoutesOfGame(state.games, choice.gameText, context.routeFile);
        if (entries)
            profileRoutes = ProfileRoutes(*entries, report.routes);
        else
            report.routeFailure = entries.failure();
    }

    const common::Status dialled =
        context.dialer->Connect(report.lineAddress, state.login.userName, state.login.password,
                                report.tunnelMode, std::move(profileRoutes), context.stop);
    if (!dialled) {
        report.cause = context.dialer->LastCause();
        report.reason = context.dialer->LastReason();
        report.causeLine = net::DialCauseLine(report.cause, report.reason);
        const std::string dialerLine = report.causeLine;
        ExplainFailure(report, context, plugin);
        report.failure = WithCauseLine(dialled.failure(), dialerLine, report.causeLine);
        report.finalStatus = common::kConnectFailedStatus;
        report.routes.clear();
        report.outcome = ConnectOutcome::Failed;
        return report;
    }
    // The entry requires MPPE: a link that came up without it is not the one asked for.
    if (context.probes &&
        LinkWithoutEncryption(*context.probes, plugin, context.dialer->ConnectionUuid())) {
        context.dialer->HangUp();
        report.cause = platform::DialCause::EncryptionUnavailable;
        report.causeLine = "原因：" + MppeUnavailableText(plugin.version);
        report.failure = WithCauseLine(
            common::Failure(common::FailureCode::DialFailed,
                            std::string(net::DialErrorMessage(platform::kRasErrorVpnFailed)),
                            common::MessageIcon::Error),
            {}, report.causeLine);
        report.finalStatus = common::kConnectFailedStatus;
        report.routes.clear();
        report.outcome = ConnectOutcome::Failed;
        return report;
    }
    report.outcome = ConnectOutcome::Connected;
    report.finalStatus = report.lineName;
    if (chosen) {
        state.lastLine.address =
            common::TruncatedToUtf16Units(chosen->address, kLastLineAddressUnits);
        state.lastLine.name = common::TruncatedToUtf16Units(chosen->name, kLastLineNameUnits);
    }
    report.tunnelAddress = net::FindTunnelAddress(snapshot);
    if (gameTier && !report.routesByNetworkManager) {
        auto added =
            AddGameRoutes(state.games, choice.gameText, report.tunnelAddress, context.routeFile);
        if (added) {
            report.routes = std::move(added->changed);
            report.refusedRoutes = std::move(added->refused);
        } else
            report.routeFailure = added.failure();
    }
    return report;
}

}  // namespace

ConnectReport RunConnectStep(ClientState& state, ConnectContext& context,
                             const ConnectChoice& choice)
{
    ConnectReport report;
    const catalogue::ServerList servers = state.Catalogue().Servers();
    const bool chosenInTable =
        state.chosenLine >= 0 && static_cast<std::size_t>(state.chosenLine) < servers.size();
    if (state.lineChoice != LineChoice::FromLast && chosenInTable) {
        report.lineAddress = servers[state.chosenLine].address;
        report.lineName = servers[state.chosenLine].name;
    } else {
        report.lineAddress = state.lastLine.address;
        report.lineName = state.lastLine.name;
    }
    return DialLine(state, context, choice, std::move(report),
                    chosenInTable ? &servers[state.chosenLine] : nullptr);
}

ConnectReport RunRedialStep(ClientState& state, ConnectContext& context,
                            const ConnectChoice& choice, const ConnectReport& first)
{
    // A fresh report drops the first connect's routes, tunnel address and failures. Only the line
    // is carried over, so a different line chosen since then has no effect.
    ConnectReport report;
    report.lineAddress = first.lineAddress;
    report.lineName = first.lineName;
    return DialLine(state, context, choice, std::move(report), nullptr);
}

void RunDisconnect(ConnectContext& context)
{
    context.dialer->HangUp();
    Status(context, common::kDisconnectedStatus);
}

void RenewAddresses()
{
    platform::RenewAdapterAddresses();
}

}  // namespace ombrix::session
