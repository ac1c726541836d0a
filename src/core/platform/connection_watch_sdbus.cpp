// The connection watch over the system bus (sd-bus through sd_bus_call.h).
//
// WatchConnection opens a bus connection of the watch's own, subscribes to the signals, takes
// logind's delay lock and then hands the bus to a thread that sleeps in poll() on the bus and
// on an eventfd through which the owner's calls (Follow, ReadyForSleep, stop) wake it. Every
// decision is taken on that thread; the owner's calls only leave a note under the lock. The
// thread goes in turns: each takes in the owner's notes first and then does one thing (judges
// one signal, takes one message off the bus, reports a connection found gone, or waits), so
// that a signal is always judged against the notes left before it was read.

#include "core/common/trace.h"
#include "core/platform/connection_watch.h"
#include "core/platform/nm_bus_names.h"
#include "core/platform/owned_fd.h"
#include "core/platform/sd_bus_call.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace ombrix::platform {
namespace {

using sdbus::Bus;

using namespace nm;  // the bus names and state numbers
constexpr const char* kNm = nm::kService;
constexpr const char* kNmPath = nm::kPath;
constexpr const char* kPropertiesIface = "org.freedesktop.DBus.Properties";
constexpr const char* kObjectManagerIface = "org.freedesktop.DBus.ObjectManager";
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindIface = "org.freedesktop.login1.Manager";

// What the lock is for, as logind shows it to the user ("who" and "why").
constexpr const char* kInhibitWho = "珀汐";
constexpr const char* kInhibitWhy = "断开加速连接";

constexpr int kNoReason = -1;

void TraceLine(const std::string& text)
{
    if (common::TraceEnabled()) common::Trace("connection watch: " + text + "\n");
}

// The owner's notes to the watch thread.
struct Commands
{
    std::optional<RasConnection> follow;
    bool readyForSleep = false;
    bool stop = false;
    bool expectHangUp = false;
};

class SdBusConnectionWatch final : public ConnectionWatch
{
public:
    SdBusConnectionWatch(Bus bus, RasConnection handle, OnEvent onEvent)
        : bus_(std::move(bus)), watched_(std::move(handle)), onEvent_(std::move(onEvent))
    {}

    ~SdBusConnectionWatch() override
    {
        Note([](Commands& c) { c.stop = true; });
        if (thread_.joinable()) thread_.join();
        // The matches point into this object: they go before the bus and the rest.
        matches_.clear();
    }

    // Everything that can fail is done here, before the thread starts.
    RasStatus Start()
    {
        wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!wake_.valid())
            return common::Unexpected(
                RasError{kRasErrorServiceUnavailable, "cannot make an eventfd"});
        const auto watch = [this](const sdbus::SignalRule& rule,
                                  void (SdBusConnectionWatch::*handle)(sdbus::Message&)) {
            // Kept for the turn that judges it, after the notes that came before it.
            auto match = bus_.Match(rule, [this, handle](sdbus::Message& m) {
                arrived_.push_back({handle, std::move(m)});
            });
            if (!match) {
                TraceLine(std::string("cannot watch ") + rule.member + ": " + match.error().text);
                return false;
            }
            matches_.push_back(std::move(*match));
            return true;
        };
        if (!watch({.sender = kNm, .interface = kVpnIface, .member = "VpnStateChanged"},
                   &SdBusConnectionWatch::OnVpnState) ||
            !watch({.sender = kNm, .interface = kActiveIface, .member = "StateChanged"},
                   &SdBusConnectionWatch::OnActiveState) ||
            !watch({.sender = kNm,
                    .path = kNmPath,
                    .interface = kPropertiesIface,
                    .member = "PropertiesChanged"},
                   &SdBusConnectionWatch::OnManagerProperties) ||
            !watch({.sender = kNm, .interface = kObjectManagerIface, .member = "InterfacesRemoved"},
                   &SdBusConnectionWatch::OnObjectRemoved))
            return common::Unexpected(
                RasError{kRasErrorServiceUnavailable, "cannot watch NetworkManager's signals"});
        if (!watch({.sender = sdbus::kBusDriver,
                    .path = sdbus::kBusDriverPath,
                    .interface = sdbus::kBusDriver,
                    .member = "NameOwnerChanged",
                    .arg0 = kNm},
                   &SdBusConnectionWatch::OnNmOwner))
            return common::Unexpected(
                RasError{kRasErrorServiceUnavailable, "cannot watch NetworkManager's name"});

        CheckPresent();
        primary_ =
            bus_.Property<sdbus::ObjectPath>(kNm, kNmPath, kNm, "PrimaryConnection").value_or("");
        if (primary_ == watched_) primary_.clear();

        if (TakeSleepLock())
            watch({.sender = kLogind,
                   .path = kLogindPath,
                   .interface = kLogindIface,
                   .member = "PrepareForSleep"},
                  &SdBusConnectionWatch::OnPrepareForSleep);
        thread_ = std::thread([this] { Run(); });
        return {};
    }

    void ExpectHangUp() override
    {
        std::lock_guard lock(mutex_);
        commands_.expectHangUp = true;
    }

    void Follow(const RasConnection& handle) override
    {
        // A hang-up announced for the old connection says nothing about the new one.
        Note([&](Commands& c) {
            c.follow = handle;
            c.expectHangUp = false;
        });
    }

    void ReadyForSleep() override
    {
        Note([](Commands& c) { c.readyForSleep = true; });
    }

private:
    template <class Change>
    void Note(Change change)
    {
        {
            std::lock_guard lock(mutex_);
            change(commands_);
        }
        const std::uint64_t one = 1;
        // A full counter already wakes the thread; nothing is lost when this write fails.
        [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
    }

    // ---- The watch thread ------------------------------------------------------------------

    void Run()
    {
        bool busLost = false;
        // A connection found gone when the watch started went before anything that has come
        // since.
        if (std::exchange(gone_, false)) ReportDown(kNoReason);
        for (;;) {
            // Signals of a connection that the owner has just left behind are not reported:
            // the owner's notes are taken in before each signal is judged.
            if (!ApplyCommands()) return;
            if (!arrived_.empty()) {
                Arrived next = std::move(arrived_.front());
                arrived_.pop_front();
                next.signal.Rewind();
                (this->*next.judge)(next.signal);
                continue;
            }
            if (!busLost) {
                auto processed = bus_.ProcessOne();
                if (!processed) {
                    TraceLine("system bus lost: " + processed.error().text);
                    busLost = true;
                    ReportDown(kNoReason);
                    continue;
                }
                if (processed.value()) continue;
            }
            // Everything NetworkManager said before the connection was found gone has been
            // handled: a state signal with its reason, if there was one, came first.
            if (std::exchange(gone_, false)) {
                ReportDown(kNoReason);
                continue;
            }
            if (busLost) {
                WaitForWake();
                continue;
            }
            auto waited = bus_.WaitWith(wake_.get());
            if (!waited) {
                TraceLine("cannot wait for the system bus: " + waited.error().text);
                busLost = true;
                ReportDown(kNoReason);
                continue;
            }
            if (waited.value()) DrainWake();
        }
    }

    void WaitForWake()
    {
        // The bus is gone: only the owner's notes can still arrive.
        pollfd fd{wake_.get(), POLLIN, 0};
        if (::poll(&fd, 1, -1) > 0) DrainWake();
    }

    void DrainWake()
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t r = ::read(wake_.get(), &count, sizeof count);
    }

    // Carries out what the owner asked for; false when the watch is to end.
    bool ApplyCommands()
    {
        std::optional<RasConnection> follow;
        bool ready = false;
        {
            std::lock_guard lock(mutex_);
            if (commands_.stop) return false;
            follow = std::exchange(commands_.follow, std::nullopt);
            ready = std::exchange(commands_.readyForSleep, false);
        }
        if (follow) {
            watched_ = std::move(*follow);
            down_ = false;
            gone_ = false;
            if (primary_ == watched_) primary_.clear();
            CheckPresent();
        }
        if (ready && sleepLock_.valid()) {
            sleepLock_.reset();
            TraceLine("sleep lock let go");
        }
        return true;
    }

    // A connection that is not active (any more) is down from the start.
    void CheckPresent()
    {
        auto actives = bus_.Property<sdbus::ObjectPaths>(kNm, kNmPath, kNm, "ActiveConnections");
        if (actives.has_value()) {
            CheckListed(actives.value());
        } else if (actives.error().PeerMissing()) {
            gone_ = true;
        }
    }

    void CheckListed(const std::vector<std::string>& actives)
    {
        if (std::find(actives.begin(), actives.end(), watched_) == actives.end()) gone_ = true;
    }

    bool TakeSleepLock()
    {
        auto reply = bus_.Method(kLogind, kLogindPath, kLogindIface, "Inhibit")
                         .String("sleep")
                         .String(kInhibitWho)
                         .String(kInhibitWhy)
                         .String("delay")
                         .Call();
        if (!reply) {
            TraceLine("sleep not watched, logind's Inhibit failed: " + reply.error().text);
            return false;
        }
        const auto fd = reply.value().Read<sdbus::UnixFd>();
        if (!fd) {
            TraceLine("sleep not watched, bad reply to logind's Inhibit");
            return false;
        }
        sleepLock_.reset(*fd);
        return true;
    }

    void Report(WatchEventKind kind, int reason = kNoReason, bool requested = false)
    {
        WatchEvent event;
        event.kind = kind;
        event.time = std::chrono::system_clock::now();
        event.reason = reason;
        event.requested = requested;
        if (onEvent_) onEvent_(event);
    }

    void ReportDown(int reason)
    {
        if (down_) return;
        down_ = true;
        bool requested = false;
        {
            std::lock_guard lock(mutex_);
            requested = std::exchange(commands_.expectHangUp, false);
        }
        Report(WatchEventKind::VpnDown, reason, requested);
    }

    bool Concerns(const sdbus::Message& signal) const { return signal.Path() == watched_; }

    void OnVpnState(sdbus::Message& signal)
    {
        if (!Concerns(signal)) return;
        const auto state = signal.Read<sdbus::Uint32>();
        const auto reason = state ? signal.Read<sdbus::Uint32>() : std::nullopt;
        if (state && (*state == kVpnFailed || *state == kVpnDisconnected))
            ReportDown(reason ? static_cast<int>(*reason) : kNoReason);
    }

    void OnActiveState(sdbus::Message& signal)
    {
        if (!Concerns(signal)) return;
        const auto state = signal.Read<sdbus::Uint32>();
        const auto reason = state ? signal.Read<sdbus::Uint32>() : std::nullopt;
        if (state == kActiveDeactivated) ReportDown(reason ? static_cast<int>(*reason) : kNoReason);
    }

    void OnObjectRemoved(sdbus::Message& signal)
    {
        if (signal.Read<sdbus::ObjectPath>() == watched_) gone_ = true;
    }

    void OnNmOwner(sdbus::Message& signal)
    {
        signal.Read<sdbus::String>();
        signal.Read<sdbus::String>();
        const auto newOwner = signal.Read<sdbus::String>();
        if (newOwner && newOwner->empty()) gone_ = true;
    }

    void OnManagerProperties(sdbus::Message& signal)
    {
        const auto changes = signal.Read<sdbus::PropertyChanges>();
        if (!changes || changes->interface != kNm) return;
        for (const auto& [name, value] : changes->values) {
            if (name == "ActiveConnections" &&
                std::holds_alternative<std::vector<std::string>>(value))
                CheckListed(std::get<std::vector<std::string>>(value));
            if (name == "PrimaryConnection" && std::holds_alternative<std::string>(value))
                OnPrimary(std::get<std::string>(value));
        }
    }

    // The VPN itself may become the primary connection (all traffic through the tunnel); that
    // is no change of the network beneath it. Any other path than the last one seen is.
    void OnPrimary(const std::string& path)
    {
        if (path == watched_ || path == primary_) return;
        primary_ = path;
        if (!down_) Report(WatchEventKind::PrimaryChanged);
    }

    void OnPrepareForSleep(sdbus::Message& signal)
    {
        const auto start = signal.Read<sdbus::Bool>();
        if (!start) return;
        if (*start) {
            Report(WatchEventKind::Sleeping);
            return;
        }
        // The lock is taken again before the owner hears of the wake-up, so that a sleep that
        // follows soon finds it held.
        if (!sleepLock_.valid()) TakeSleepLock();
        Report(WatchEventKind::Resumed);
    }

    // A signal its match has handed over, and the member that judges it.
    struct Arrived
    {
        void (SdBusConnectionWatch::*judge)(sdbus::Message&);
        sdbus::Message signal;
    };

    Bus bus_;
    std::vector<sdbus::SignalMatch> matches_;
    // What the last message brought, not judged yet (the watch thread's own); goes before the
    // bus.
    std::deque<Arrived> arrived_;
    OwnedFd wake_;
    std::thread thread_;

    std::mutex mutex_;
    Commands commands_;  // under mutex_

    // The watch thread's own (the constructor's until the thread starts).
    RasConnection watched_;
    std::string primary_;  // the last primary connection other than the VPN; empty: none known
    bool down_ = false;    // VpnDown reported for watched_
    // watched_ was found gone; reported once the messages that came before are handled.
    bool gone_ = false;
    OwnedFd sleepLock_;
    OnEvent onEvent_;
};

}  // namespace

RasResult<std::unique_ptr<ConnectionWatch>> WatchConnection(const RasConnection& handle,
                                                            ConnectionWatch::OnEvent onEvent)
{
    auto bus = Bus::OpenSystem();
    if (!bus)
        return common::Unexpected(
            RasError{kRasErrorServiceUnavailable,
                     "cannot reach the system bus for NetworkManager: " + bus.error().text,
                     DialCause::NetworkManagerMissing});
    auto watch =
        std::make_unique<SdBusConnectionWatch>(std::move(bus.value()), handle, std::move(onEvent));
    if (RasStatus started = watch->Start(); !started)
        return common::Unexpected(std::move(started).error());
    return std::unique_ptr<ConnectionWatch>(std::move(watch));
}

}  // namespace ombrix::platform
