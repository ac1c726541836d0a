#include "core/net/icmp_probe_transport.h"

namespace ombrix::net {
namespace {

TransportIo FromSocket(platform::IcmpIo io)
{
    switch (io) {
        case platform::IcmpIo::Done:
            return TransportIo::Done;
        case platform::IcmpIo::WouldBlock:
            return TransportIo::WouldBlock;
        case platform::IcmpIo::Failed:
            break;
    }
    return TransportIo::Failed;
}

}  // namespace

ReplyShape IcmpProbeTransport::Shape() const
{
    return socket_.kind() == platform::IcmpSocketKind::Raw ? ReplyShape::WithIpHeader
                                                           : ReplyShape::IcmpOnly;
}

TransportIo IcmpProbeTransport::Send(platform::Ipv4Address to,
                                     std::span<const std::uint8_t> message)
{
    return FromSocket(socket_.SendTo(to, message));
}

TransportDatagram IcmpProbeTransport::Receive(std::span<std::uint8_t> buffer)
{
    const platform::IcmpDatagram got = socket_.Receive(buffer);
    return {FromSocket(got.status), got.size, got.from};
}

TransportWait IcmpProbeTransport::WaitUntil(ProbeClock::time_point deadline, bool forWrite)
{
    const platform::IcmpWait wait = socket_.Wait(deadline - clock_.Now(), forWrite);
    return {wait.readable, wait.writable, wait.failed};
}

}  // namespace ombrix::net
