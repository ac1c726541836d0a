#pragma once
// The probe of a watched line: one echo request at a time to one host, over one socket that is
// kept from the first request until the probe goes, so that a request a second costs a send
// and a read rather than a socket's set-up. The socket is opened when first needed, and again
// after one failed; a host text is looked up when it changes, not at every request.
// A watch asks in turns (Turn): each turn reads the answer to the request of the turn before,
// timed by the kernel's arrival stamp, and sends the next one, so that it never waits for a
// reply and wakes once a turn. Only the turn that opens a socket waits for its own answer (the
// kernel may not stamp the first replies of a socket yet).

#include "core/net/probe_clock.h"
#include "core/net/probe_transport.h"
#include "core/platform/ipv4_address.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ombrix::net {

// What one turn of a watch gives.
struct WatchTurn
{
    enum class Of
    {
        Nothing,     // the first turn: no request before it
        ThisTurn,    // the transport cannot time a reply read later: the turn waited for it
        TurnBefore,  // the request sent at the turn before
    };
    Of of = Of::Nothing;
    // Milliseconds; nothing when that request was lost (or not sent).
    std::optional<double> roundTrip;
};

class WatchProbe
{
public:
    // Opens what the requests go over; null when no socket can be opened.
    using OpenTransport = std::function<std::unique_ptr<ProbeTransport>()>;

    // The default opens an ICMP socket (raw, else datagram) with the kernel's receive buffer:
    // one request at a time needs no more. `clock` must outlive the probe.
    explicit WatchProbe(OpenTransport open = {}, ProbeClock& clock = SteadyProbeClock());
    ~WatchProbe();
    WatchProbe(const WatchProbe&) = delete;
    WatchProbe& operator=(const WatchProbe&) = delete;

    // The round trip of one request to `host` in milliseconds, answered within the reply time
    // limit; nothing when it was lost, the host has no address or no socket could be opened.
    std::optional<double> operator()(const std::string& host);

    // One turn: the answer to the request of the turn before, within the reply time limit of
    // its sending, then the next request to `host`. Never waits, where the transport stamps
    // arrivals, but at the turn that opens it; otherwise it is operator() (Of::ThisTurn).
    WatchTurn Turn(const std::string& host);

private:
    struct SentRequest
    {
        platform::Ipv4Address to;
        std::uint16_t sequence = 0;
        ProbeClock::time_point at;
    };

    // Looks the host up when it changed (or had no address) and opens the transport if needed;
    // false without an address.
    bool Prepare(const std::string& host);
    std::optional<double> TakeAnswer();
    void SendRequest(platform::Ipv4Address to);

    OpenTransport open_;
    ProbeClock& clock_;
    std::unique_ptr<ProbeTransport> transport_;
    std::string host_;
    std::optional<platform::Ipv4Address> address_;
    const std::uint16_t identifier_;
    bool turnBefore_ = false;
    std::optional<SentRequest> sent_;
};

// An ICMP socket for a watch, as the default of WatchProbe opens it: arrivals stamped, and only
// this process's echo replies let through.
std::unique_ptr<ProbeTransport> OpenWatchSocket();

}  // namespace ombrix::net
