#pragma once
// What the probe engine needs from a socket: send a request, take a reply, sleep until one of
// them can go on. The real transport is an ICMP socket, whose results it hands on unchanged;
// tests supply a scripted one.

#include "core/net/icmp_echo.h"
#include "core/net/probe_clock.h"
#include "core/platform/icmp_socket.h"
#include "core/platform/ipv4_address.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ombrix::net {

class ProbeTransport
{
public:
    virtual ~ProbeTransport() = default;

    // How replies arrive; with IcmpOnly the transport also chooses the identifier itself, so
    // the one in a reply says nothing.
    virtual ReplyShape Shape() const = 0;
    // Whether a received datagram says how long it waited before it was read (`waited`), so
    // that a reply may be read a turn later and still be timed.
    virtual bool StampsArrivals() const { return false; }
    virtual platform::IcmpIo Send(platform::Ipv4Address to,
                                  std::span<const std::uint8_t> message) = 0;
    virtual platform::IcmpDatagram Receive(std::span<std::uint8_t> buffer) = 0;
    // Returns when a datagram may be read, (with `forWrite`) a send may succeed, or the probe
    // clock reaches `deadline`, whichever comes first. May return early with nothing set.
    virtual platform::IcmpWait WaitUntil(ProbeClock::time_point deadline, bool forWrite) = 0;
};

}  // namespace ombrix::net
