/*
 * Starts the D-Bus peers that the dialer tests talk to and steers them from the test process. Two
 * are Python programs that log to a JSON file and take orders as method calls on their mock
 * interface; the third is a NetworkManager daemon in namespaces of its own. The bus has to exist
 * before a peer is built. Constructors do not throw on a failed step but leave a text in problem_,
 * so a caller must look at problem() before using the peer. Short tools run to their end through
 * Output, while the peers stay alive as BackgroundProgram members.
 */
#include "dialer_peers.h"

#include "core/platform/sd_bus_call.h"

#include <openssl/evp.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace ombrix::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kIp = "/usr/bin/ip";
constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr const char* kNmcli = "/usr/bin/nmcli";
constexpr const char* kNetworkManager = "/usr/sbin/NetworkManager";
constexpr const char* kL2tpService = "/usr/lib/NetworkManager/nm-l2tp-service";
constexpr int kReadySteps = 150;  // 150 x 200 ms: NetworkManager starts within seconds

constexpr const char* kMockControl = "org.freedesktop.DBus.Mock";
constexpr const char* kNmName = "org.freedesktop.NetworkManager";
constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";
constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";

// Lets the interpreter that will run the mocks try the import: Python exits with a nonzero status
// when the module cannot be found.
bool DbusmockInstalled()
{
    int code = -1;
    Output({kPython, "-c", "import dbusmock"}, &code);
    return code == 0;
}

// Reads the whole log anew at each call, so the result is a snapshot in file order and a later
// call may hold more. An empty `kind` keeps every line; "inhibit" keeps just the lines whose
// "event" is exactly that.
std::vector<nlohmann::json> JsonLines(const std::string& path, const std::string& kind = {})
{
    std::vector<nlohmann::json> events;
    std::istringstream in(ReadFileBytes(path));
    for (std::string line; std::getline(in, line);) {
        nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (kind.empty() || event["event"] == kind) events.push_back(std::move(event));
    }
    return events;
}

// Calls a control method of a mock on the system bus; `build` adds the arguments. The reply in
// `reply` when asked for; the bus's error text, empty on success.
template <class Build>
std::string Control(const char* name, const char* path, const char* member, Build build,
                    platform::sdbus::Message* reply = nullptr)
{
    auto bus = platform::sdbus::Bus::OpenSystem();
    if (!bus) return "no system bus: " + bus.error().text;
    auto call = bus.value().Method(name, path, kMockControl, member);
    // The arguments go in between Method and Call, in the order the mock's method takes them: for
    // DropVpn first the object path, then the reason.
    build(call);
    // Waits for the mock's answer, so a test may go on to its next step knowing that the mock has
    // taken this order.
    auto answer = call.Call();
    if (!answer) return answer.error().name + ": " + answer.error().text;
    if (reply) *reply = std::move(answer.value());
    return {};
}

}  // namespace

// argv[0] is the path of the program and the rest its arguments, so argv must hold at least one
// element. The program runs in a fresh temporary folder that goes away on return; files it leaves
// there are lost.
std::string Output(const std::vector<std::string>& argv, int* code)
{
    TempDir work;
    const std::vector<std::string> args(argv.begin() + 1, argv.end());
    const ProgramResult r = RunProgram(argv[0], args, "", work.path().string());
    if (code) *code = r.exit_code;
    return r.out;
}

std::string Sha256Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    // Two hex digits and the terminating zero. "%02x" keeps a leading zero, so a byte of 10 gives
    // "0a" and the 32 bytes of the digest always make 64 characters.
    char byte[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

// ---- the scripted peers --------------------------------------------------------------------

ScriptedPeer::ScriptedPeer(const char* script, const char* logName, const char* what)
    : logPath_(dir_.File(logName))
{
    // Asked first so that an absent package can be told from a mock that breaks: missing() lets a
    // test skip itself, whereas a problem() without it is a failure.
    if (!DbusmockInstalled()) {
        problem_ = "needs python3-dbusmock";
        missing_ = true;
        return;
    }
    peer_ =
        std::make_unique<BackgroundProgram>(kPython, std::vector<std::string>{script, logPath_});
    // Blocks until the script prints its first line. As "ready" comes once the bus name is owned,
    // control calls made after this constructor find their receiver.
    if (!peer_->started() || peer_->ReadLine() != "ready")
        problem_ = std::string("the ") + what + " mock did not start";
}

// Members go in reverse order of declaration: peer_ ends before dir_ removes the folder that its
// log is written to.
ScriptedPeer::~ScriptedPeer() = default;

std::vector<nlohmann::json> ScriptedPeer::Events() const
{
    return JsonLines(logPath_);
}

std::vector<nlohmann::json> ScriptedPeer::Events(const std::string& kind) const
{
    return JsonLines(logPath_, kind);
}

// ---- MockNetworkManager --------------------------------------------------------------------

MockNetworkManager::MockNetworkManager()
    : ScriptedPeer(OMBRIX_DIALER_MOCK, "mock.log", "NetworkManager"),
      pluginEnv_("OMBRIX_VPN_PLUGIN_DIRS", plugin_.path().string())
{
    // The base class has started the mock before pluginEnv_ sets the variable, so the folder is
    // announced to the test process and to children started later, not to the mock itself.
    WritePlugin("1.20.12");
}

void MockNetworkManager::WritePlugin(const std::string& version) const
{
    const std::string program = plugin_.File("nm-l2tp-service");
    // The content begins with the four magic bytes of an ELF file, followed by the text that
    // carries the version. The literal is split after \x7f because a hex escape takes in every hex
    // digit that follows, and the E of ELF is one.
    WriteFileBytes(program,
                   "\x7f"
                   "ELF nm-l2tp-service (version " +
                       version + ") starting...");
    WriteFileBytes(plugin_.File("nm-l2tp-service.name"),
                   "[VPN Connection]\nname=l2tp\nservice=org.freedesktop.NetworkManager.l2tp\n"
                   "program=" +
                       program + "\n");
    // Readable by every user, as the system's plugin is (tests dial as the user nobody too).
    namespace fs = std::filesystem;
    fs::permissions(plugin_.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
}

MockNetworkManagerOnBus::MockNetworkManagerOnBus() : bus_(std::make_unique<PrivateSystemBus>())
{
    // Without a bus no mock is started and nm_ stays null, so nm() may be used only once
    // skipReason() is empty. A mock that is installed but fails to start is left to problem().
    if (!bus_->problem().empty()) {
        skip_ = bus_->problem();
        return;
    }
    nm_ = std::make_unique<MockNetworkManager>();
    if (nm_->missing()) skip_ = nm_->problem();
}

std::string MockNetworkManager::DropVpn(const std::string& active, int reason) const
{
    return Control(kNmName, kNmPath, "DropVpn", [&](platform::sdbus::MethodCall& call) {
        call.ObjectPath(active).Uint32(static_cast<std::uint32_t>(reason));
    });
}

std::string MockNetworkManager::FailNextActivations(int count, int reason) const
{
    // Both arguments are unsigned 32-bit numbers, count first. Swapping them would still match the
    // signature and go unnoticed on the bus.
    return Control(kNmName, kNmPath, "FailNextActivations", [&](platform::sdbus::MethodCall& call) {
        call.Uint32(static_cast<std::uint32_t>(count)).Uint32(static_cast<std::uint32_t>(reason));
    });
}

std::string MockNetworkManager::HoldNextActivations(int count) const
{
    return Control(kNmName, kNmPath, "HoldNextActivations", [&](platform::sdbus::MethodCall& call) {
        call.Uint32(static_cast<std::uint32_t>(count));
    });
}

std::string MockNetworkManager::RefuseNextActivations(int count, const std::string& errorName) const
{
    // Takes a D-Bus error name as text where FailNextActivations takes a reason number.
    return Control(kNmName, kNmPath, "RefuseNextActivations",
                   [&](platform::sdbus::MethodCall& call) {
                       call.Uint32(static_cast<std::uint32_t>(count)).String(errorName);
                   });
}

std::string MockNetworkManager::LingerAfterHangUp(int activeMilliseconds,
                                                  int pppdMilliseconds) const
{
    return Control(kNmName, kNmPath, "LingerAfterHangUp", [&](platform::sdbus::MethodCall& call) {
        call.Uint32(static_cast<std::uint32_t>(activeMilliseconds))
            .Uint32(static_cast<std::uint32_t>(pppdMilliseconds));
    });
}

std::string MockNetworkManager::SetPrimaryConnection(const std::string& path) const
{
    return Control(kNmName, kNmPath, "SetPrimaryConnection",
                   [&](platform::sdbus::MethodCall& call) { call.ObjectPath(path); });
}

// ---- MockLogind ----------------------------------------------------------------------------

MockLogind::MockLogind() : ScriptedPeer(OMBRIX_LOGIND_MOCK, "logind.log", "logind") {}

std::string MockLogind::EmitPrepareForSleep(bool start) const
{
    return Control(kLogindName, kLogindPath, "EmitPrepareForSleep",
                   [&](platform::sdbus::MethodCall& call) { call.Bool(start); });
}

// The waiting is done in the mock, within this one call: a limit of 5 s is sent as 5000. A wait
// that ran out and a failed call both give false.
bool MockLogind::WaitForRelease(int lock, std::chrono::milliseconds limit) const
{
    platform::sdbus::Message reply;
    const std::string error = Control(
        kLogindName, kLogindPath, "WaitForRelease",
        [&](platform::sdbus::MethodCall& call) {
            call.Uint32(static_cast<std::uint32_t>(lock))
                .Uint32(static_cast<std::uint32_t>(limit.count()));
        },
        &reply);
    return error.empty() && reply.Read<platform::sdbus::Bool>().value_or(false);
}

int MockLogind::HeldInhibitors() const
{
    platform::sdbus::Message reply;
    const std::string error = Control(
        kLogindName, kLogindPath, "HeldInhibitors", [](platform::sdbus::MethodCall&) {}, &reply);
    // `reply` is filled only by a call that succeeded, hence the test of `error` before reading.
    // -1 keeps a failed question apart from 0, which means that no lock is held.
    const auto held = error.empty() ? reply.Read<platform::sdbus::Uint32>() : std::nullopt;
    return held ? static_cast<int>(*held) : -1;
}

// ---- RealNetworkManager --------------------------------------------------------------------

RealNetworkManager::RealNetworkManager()
{
    // Texts that begin with "needs" name something the machine lacks, and the tests skip on that
    // prefix. The later texts must not begin so, or a real failure would pass as a skip.
    if (::geteuid() != 0) {
        problem_ = "needs root for a network namespace";
        return;
    }
    for (const char* tool : {kIp, kUnshare, kNmcli, kNetworkManager, kL2tpService, kPython})
        if (!Executable(tool)) {
            problem_ = std::string("needs ") + tool +
                       " (packages network-manager, network-manager-l2tp, iproute2, util-linux)";
            return;
        }
    // The process id keeps test programs that run side by side apart: process 4321 gets
    // "ombrix-dialer-4321". A namespace of that name left from an earlier run would make the add
    // fail, so it is deleted first; that result is ignored, as there is usually none.
    namespace_ = "ombrix-dialer-" + std::to_string(::getpid());
    Ip({"netns", "del", namespace_});
    if (!Ip({"netns", "add", namespace_})) {
        problem_ = "cannot make a network namespace";
        return;
    }
    // Set right after the add: the constructor returns normally from the failures below, so the
    // destructor runs and removes the namespace.
    namespaceMade_ = true;
    // Both ends of the pair stay in the namespace. dlrb gets the gateway's address here; dlra is
    // left bare because NetworkManager configures it through the base connection.
    if (!Ip({"-n", namespace_, "link", "set", "lo", "up"}) ||
        !Ip({"-n", namespace_, "link", "add", "dlra", "type", "veth", "peer", "name", "dlrb"}) ||
        !Ip({"-n", namespace_, "address", "add", std::string(kPeerAddress) + "/24", "dev",
             "dlrb"}) ||
        !Ip({"-n", namespace_, "link", "set", "dlrb", "up"})) {
        problem_ = "cannot set up the namespace's veth pair";
        return;
    }

    std::filesystem::create_directories(keyfileFolder());
    // no-auto-default=* stops NetworkManager from making a wired profile for dlra by itself, which
    // would compete with the base connection.
    dir_.Write("nm.conf",
               "[main]\nplugins=keyfile\ndns=none\nrc-manager=unmanaged\nhostname-mode=none\n"
               "auth-polkit=false\nno-auto-default=*\n[keyfile]\npath=" +
                   keyfileFolder() + "\n[connectivity]\nenabled=false\n[logging]\nlevel=DEBUG\n");
    std::filesystem::create_directories(dir_.File("conf.d"));
    // /sys read-only keeps NetworkManager from waiting for udev; tmpfs on /run and the state
    // folder keep everything it writes inside its own mount namespace.
    dir_.Write(
        "start.sh",
        "mount -t tmpfs tmpfs /run && mount -t tmpfs tmpfs /var/lib/NetworkManager && "
        "mount -o remount,bind,ro /sys && hostname ombrix-dialer || exit 1\n"
        "exec " +
            std::string(kNetworkManager) + " --no-daemon --debug --config=" + dir_.File("nm.conf") +
            " --config-dir=" + dir_.File("conf.d") + " --state-file=" + dir_.File("nm.state") +
            " --pid-file=" + dir_.File("nm.pid") + " >" + dir_.File("nm.log") + " 2>&1\n");
    // ip, unshare and the shell each replace themselves with the next program, so the process
    // started here becomes NetworkManager and a signal sent to it arrives there. Private
    // propagation keeps the script's mounts from the host, and -u does the same for the hostname.
    daemon_ = std::make_unique<BackgroundProgram>(
        kIp,
        std::vector<std::string>{"netns", "exec", namespace_, kUnshare, "-m", "-u", "--propagation",
                                 "private", "/bin/sh", dir_.File("start.sh")});
    if (!daemon_->started() || !WaitFor({"-t", "-f", "RUNNING", "general"}, "running")) {
        problem_ = "NetworkManager did not start:\n" + logText();
        return;
    }
    // The VPN needs a connection with a default route to start from.
    int code = -1;
    // "save no" keeps the base profile in memory, so the keyfile folder stays empty and a test can
    // check that the dialer wrote nothing to it.
    Output({kNmcli, "connection", "add", "type", "ethernet", "ifname", "dlra", "con-name", "base",
            "ipv4.method", "manual", "ipv4.addresses", "198.51.100.1/24", "ipv4.gateway",
            kPeerAddress, "ipv6.method", "disabled", "save", "no"},
           &code);
    if (code != 0 || !WaitFor({"-t", "-f", "DEVICE,STATE", "device"}, "dlra:connected"))
        problem_ = "the base connection did not come up";
}

RealNetworkManager::~RealNetworkManager()
{
    daemon_.reset();  // NetworkManager ends on SIGTERM and is waited for
    if (!namespaceMade_) return;
    // Helpers it started (the L2TP service, xl2tpd) may outlive it.
    std::istringstream pids(Output({kIp, "netns", "pids", namespace_}));
    // Process ids of 1 or less are passed over: kill() would take 0 or a negative number as a
    // whole group of processes, and 1 is init.
    for (long pid = 0; pids >> pid;)
        if (pid > 1) ::kill(static_cast<pid_t>(pid), SIGKILL);
    Ip({"netns", "del", namespace_});
}

bool RealNetworkManager::Ip(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {kIp};
    argv.insert(argv.end(), args.begin(), args.end());
    int code = -1;
    Output(argv, &code);
    return code == 0;
}

// Asks nmcli again and again until `wanted` stands anywhere in its output, so one matching line
// among several devices is enough. It asks before it sleeps, and gives up after 150 tries, which
// is 30 s of sleep plus the run time of nmcli.
bool RealNetworkManager::WaitFor(const std::vector<std::string>& nmcliArgs,
                                 const std::string& wanted)
{
    std::vector<std::string> argv = {kNmcli};
    argv.insert(argv.end(), nmcliArgs.begin(), nmcliArgs.end());
    for (int step = 0; step < kReadySteps; ++step) {
        if (Output(argv).find(wanted) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

std::string RealNetworkManager::runFolder() const
{
    // /proc/PID/root shows the files as that process sees them, including its tmpfs on /run, so
    // the path is good only while the daemon runs. The newline has to go first: "4242\n" becomes
    // /proc/4242/root/run/NetworkManager.
    std::string pid = ReadFileBytes(dir_.File("nm.pid"));
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    return "/proc/" + pid + "/root/run/NetworkManager";
}

nlohmann::json RealNetworkManager::Profiles() const
{
    // Parsed without exceptions: output that is not JSON gives a discarded value.
    return nlohmann::json::parse(Output({kPython, OMBRIX_DIALER_INSPECT}), nullptr, false);
}

}  // namespace ombrix::test
