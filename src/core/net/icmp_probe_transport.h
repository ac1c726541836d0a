#pragma once
// The probe engine's transport over a real ICMP socket.

#include "core/net/probe_transport.h"
#include "core/platform/icmp_socket.h"

namespace ombrix::net {

class IcmpProbeTransport final : public ProbeTransport
{
public:
    IcmpProbeTransport(platform::IcmpSocket& socket, ProbeClock& clock)
        : socket_(socket), clock_(clock)
    {}

    ReplyShape Shape() const override;
    bool StampsArrivals() const override { return socket_.StampsArrivals(); }
    platform::IcmpIo Send(platform::Ipv4Address to, std::span<const std::uint8_t> message) override;
    platform::IcmpDatagram Receive(std::span<std::uint8_t> buffer) override;
    platform::IcmpWait WaitUntil(ProbeClock::time_point deadline, bool forWrite) override;

private:
    // Both are borrowed: the socket and the clock must outlive this object.
    platform::IcmpSocket& socket_;
    ProbeClock& clock_;
};

}  // namespace ombrix::net
