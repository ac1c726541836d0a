// connect, disconnect and status: the main window's connect step for the account of the given
// credentials, and what NetworkManager knows about the client's connection afterwards. Each
// run is a process of its own, so the connection is found again by its name.

#include "cli/commands.h"
#include "cli/message_output.h"
#include "cli/output.h"
#include "cli/password_input.h"
#include "cli/program_files.h"
#include "cli/route_output.h"
#include "cli/stay_connected.h"
#include "cli/stop_signal.h"

#include "core/catalog/server_table.h"
#include "core/common/messages.h"
#include "core/net/dial_cause_text.h"
#include "core/net/dialer.h"
#include "core/net/tunnel_routes.h"
#include "core/platform/ras.h"
#include "core/service/account_check.h"
#include "core/session/connect_step.h"
#include "core/session/startup.h"
#include "core/session/user_file.h"

#include <algorithm>
#include <cstdio>

namespace ombrix::cli {
namespace {

// Gives the word printed under "outcome". The switch has no default, so a value that matches no
// case falls through to "failed" at the end.
const char* OutcomeName(session::ConnectOutcome outcome)
{
    using session::ConnectOutcome;
    switch (outcome) {
        case ConnectOutcome::NotReady:
            return "not-ready";
        case ConnectOutcome::AlreadyOnline:
            return "already-online";
        case ConnectOutcome::UnknownLine:
            return "unknown-line";
        case ConnectOutcome::SlowLineDeclined:
            return "slow-line-declined";
        case ConnectOutcome::Expired:
            return "expired";
        case ConnectOutcome::Failed:
            return "failed";
        case ConnectOutcome::Connected:
            return "connected";
    }
    return "failed";
}

// Ends a connect early: the reason goes to standard error if there is one, a result with ok false
// goes to standard output, and the returned exit code lets the caller write "return Refuse(...)".
int Refuse(const Arguments& args, const std::string& outcome, const std::string& error)
{
    if (!error.empty()) std::fprintf(stderr, "ombrix-cli: %s\n", error.c_str());
    PrintResult({{"ok", false}, {"outcome", outcome}, {"error", error}}, args.Flag("json"));
    return kExitFailed;
}

// Adds NetworkManager's own words after a connect that did not succeed; prints nothing when the
// dialer holds no error text.
void PrintSystemReason(const net::CRasTunrel& dialer)
{
    if (!dialer.LastErrorText().empty())
        std::fprintf(stderr, "ombrix-cli: NetworkManager: %s\n", dialer.LastErrorText().c_str());
}

}  // namespace

int RunConnectCommand(const Arguments& args)
{
    if (args.words.size() > 1) return UsageError("unexpected word " + args.words[1]);
    const auto user = args.Option("user");
    if (!user || user->empty()) return UsageError("connect needs --user NAME");
    const auto lineName = args.Option("line");
    if (lineName.has_value() == args.Flag("last"))
        return UsageError("connect needs either --line NAME or --last");
    const auto password = PasswordFromArguments(args);
    if (!password || password->empty())
        return UsageError("connect needs a password: use --password-stdin");

    // While the client's connection is up the connect command is not available. One that is
    // going down (a disconnect just before) is not up: the dial waits until it has ended.
    const platform::RasConnectionInfo current =
        platform::RasFindConnection(net::kRasEntryName).value_or(platform::RasConnectionInfo{});
    const bool ending =
        current.vpnState == platform::kVpnFailed || current.vpnState == platform::kVpnDisconnected;
    if (!current.handle.empty() && !ending)
        return Refuse(args, "already-connected",
                      "the client is connected already; disconnect first");

    session::ClientState state;
    service::CAccountCheck check;
    if (const common::Status checked = check.Check(*user, *password); !checked) {
        PrintFailure(checked.failure());
        if (checked.code() == common::FailureCode::TooManyAttempts) {
            PrintResult({{"ok", false},
                         {"outcome", "login-failed"},
                         {"error", checked.failure().text},
                         {"cause", kTooManyAttemptsCause}},
                        args.Flag("json"));
            return kExitTooManyAttempts;
        }
        return Refuse(args, "login-failed", checked.failure().text);
    }
    state.login = check.ToLoginResult(*user, *password);
    session::ConnectContext context;
    context.routeFile = ProgramFile(session::kRouteFileName);
    const session::DoctorProbes probes = session::SystemDoctorProbes();
    context.probes = &probes;
    context.warn = [](std::string_view text) { PrintMessage(text); };
    context.setStatusText = [](std::string_view text) { PrintMessage(text); };
    const bool answerYes = args.Flag("yes");
    context.confirmSlowLine = [answerYes] {
        PrintMessage(common::kSlowLineQuestion);
        return answerYes;
    };

    // The main window's start: user.dat gives the games and the last line; the catalogue
    // gives the lines.
    const session::UserChoices restored =
        session::RestoreUserChoices(state, state.login.serviceTier);
    session::ConnectChoice choice;
    if (args.Flag("last")) {
        if (state.lineChoice != session::LineChoice::FromLast)
            return Refuse(args, "no-last-line", "user.dat holds no last line");
        choice.lineText = state.lastLine.name;
    } else {
        state.lineChoice = session::LineChoice::FromList;
        choice.lineText = *lineName;
    }
    if (LoadCatalogue(state) != catalog::kNetCheckComplete && !args.Flag("last"))
        return Refuse(args, "catalogue-failed", "the server catalogue could not be loaded");

    std::vector<std::string> games = restored.games;
    if (const auto game = args.Option("game")) games.push_back(*game);
    choice.gameText = args.Option("game").value_or(games.empty() ? "" : games.front());
    if (state.login.serviceTier == service::kGameTier)
        if (const common::Status loaded = session::LoadGames(
                state, common::kMainWindowGameFileMessage, ProgramFile(catalog::kGameFileName));
            !loaded)
            PrintFailure(loaded.failure());

    // A signal during the dial of a staying command ends it after the dial, hung up.
    const bool stay = args.Flag("stay");
    if (stay) CatchStopSignals();
    net::CRasTunrel dialer;
    context.dialer = &dialer;
    const session::ConnectReport report = session::RunConnectCommand(state, context, choice);
    if (report.failure) PrintFailure(*report.failure);
    if (!report.finalStatus.empty()) PrintMessage(report.finalStatus);
    if (report.routeFailure) PrintFailure(*report.routeFailure);
    const bool connected = report.outcome == session::ConnectOutcome::Connected;
    if (!connected) PrintSystemReason(dialer);

    nlohmann::ordered_json out;
    out["ok"] = connected;
    out["outcome"] = OutcomeName(report.outcome);
    if (!connected && report.outcome != session::ConnectOutcome::NotReady)
        out["error"] = report.failure ? report.failure->text
                       : report.outcome == session::ConnectOutcome::SlowLineDeclined
                           ? std::string(common::kSlowLineQuestion)
                           : std::string();
    out["line"] = {{"name", report.lineName}, {"address", report.lineAddress}};
    out["mode"] = report.tunnelMode == net::kTunnelSplit ? "split" : "full";
    if (connected) {
        out["tunnel_address"] = report.tunnelAddress;
        out["routes"] = RouteEntryList(report.routes);
        if (!report.refusedRoutes.empty())
            out["routes_refused"] = RefusedRouteList(report.refusedRoutes);
        out["routes_via"] = report.routesByNetworkManager ? "networkmanager" : "netlink";
        // The close button's write of user.dat; the connection outlives this process.
        session::WriteUserFile(session::ComposeUserText(
            choice.gameText, games, state.lastLine.address, state.lastLine.name));
        if (!stay) dialer.Release();
    }
    // A dial that NetworkManager failed says why, and ends with that cause's exit code.
    const bool dialFailed = report.outcome == session::ConnectOutcome::Failed &&
                            report.cause != platform::DialCause::None;
    if (dialFailed) {
        out["cause"] = std::string(net::DialCauseWord(report.cause));
        out["text"] = report.causeLine;
    }
    PrintResult(out, args.Flag("json"));
    if (connected && stay) return StayConnected(state, dialer, choice, report);
    if (connected) return kExitOk;
    return dialFailed ? net::DialCauseExitCode(report.cause) : kExitFailed;
}

int RunDisconnectCommand(const Arguments& args)
{
    if (args.words.size() > 1) return UsageError("unexpected word " + args.words[1]);
    const auto found = platform::RasFindConnection(net::kRasEntryName);
    if (!found)
        std::fprintf(stderr, "ombrix-cli: NetworkManager: %s\n", found.error().detail.c_str());
    const platform::RasConnectionInfo info = found.value_or(platform::RasConnectionInfo{});
    const bool wasConnected = !info.handle.empty();
    if (wasConnected) platform::RasHangUp(info.handle);
    PrintMessage(common::kDisconnectedStatus);
    // The disconnect button renews the addresses afterwards.
    session::RenewAddresses();
    PrintResult({{"ok", true}, {"was_connected", wasConnected}}, args.Flag("json"));
    return kExitOk;
}

int RunStatusCommand(const Arguments& args)
{
    if (args.words.size() > 1) return UsageError("unexpected word " + args.words[1]);
    const auto found = platform::RasFindConnection(net::kRasEntryName);
    if (!found)
        std::fprintf(stderr, "ombrix-cli: NetworkManager: %s\n", found.error().detail.c_str());
    const platform::RasConnectionInfo info = found.value_or(platform::RasConnectionInfo{});

    nlohmann::ordered_json out;
    out["connected"] = !info.handle.empty() && info.vpnState == platform::kVpnActivated;
    out["state"] = info.handle.empty()
                       ? "none"
                       : (info.vpnState == platform::kVpnActivated ? "up" : "connecting");
    // The line's name is the last line of user.dat when the addresses agree.
    std::string name;
    if (const auto userData = session::ReadUserFile())
        if (!info.gateway.empty() && userData->lastLineAddress == info.gateway)
            name = userData->lastLineName;
    out["line"] = {{"name", name}, {"address", info.gateway}};
    out["tunnel_address"] = info.localAddress;
    // The routes that lead through the tunnel as the kernel has them (those the route helper
    // added as root), then those of the profile that the kernel does not list (yet).
    std::vector<platform::RasRoute> inForce = net::TunnelRoutes(info.localAddress, info.tunnelPeer);
    for (const platform::RasRoute& r : info.routes)
        if (std::find(inForce.begin(), inForce.end(), r) == inForce.end()) inForce.push_back(r);
    nlohmann::ordered_json routes = nlohmann::ordered_json::array();
    for (const auto& r : inForce)
        routes.push_back({{"destination", r.destination}, {"prefix", r.prefixLength}});
    out["routes"] = routes;
    PrintResult(out, args.Flag("json"));
    return found ? kExitOk : kExitFailed;
}

}  // namespace ombrix::cli
