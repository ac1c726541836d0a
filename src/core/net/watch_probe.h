#pragma once
// The probe of a watched line: one echo request at a time to one host, over one socket that is
// kept from the first request until the probe goes, so that a request a second costs a send
// and a read rather than a socket's set-up. The socket is opened when first needed, and again
// after one failed; a host text is looked up when it changes, not at every request.

#include "core/net/probe_clock.h"
#include "core/net/probe_transport.h"
#include "core/platform/ipv4_address.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ombrix::net {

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

private:
    OpenTransport open_;
    ProbeClock& clock_;
    std::unique_ptr<ProbeTransport> transport_;
    std::string host_;
    std::optional<platform::Ipv4Address> address_;
};

// An ICMP socket for a watch, as the default of WatchProbe opens it.
std::unique_ptr<ProbeTransport> OpenWatchSocket();

}  // namespace ombrix::net
