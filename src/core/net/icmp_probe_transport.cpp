/*
 * Forwards the engine's sends, receives and waits to the ICMP socket, and derives the reply layout
 * from the socket's kind.
 */
#include "core/net/icmp_probe_transport.h"

namespace ombrix::net {

ReplyShape IcmpProbeTransport::Shape() const
{
    return socket_.kind() == platform::IcmpSocketKind::Raw ? ReplyShape::WithIpHeader
                                                           : ReplyShape::IcmpOnly;
}

platform::IcmpIo IcmpProbeTransport::Send(platform::Ipv4Address to,
                                          std::span<const std::uint8_t> message)
{
    return socket_.SendTo(to, message);
}

platform::IcmpDatagram IcmpProbeTransport::Receive(std::span<std::uint8_t> buffer)
{
    return socket_.Receive(buffer);
}

platform::IcmpWait IcmpProbeTransport::WaitUntil(ProbeClock::time_point deadline, bool forWrite)
{
    // The socket takes a duration, so the time left is computed afresh on each call; it is
    // negative once the deadline has passed.
    return socket_.Wait(deadline - clock_.Now(), forWrite);
}

}  // namespace ombrix::net
