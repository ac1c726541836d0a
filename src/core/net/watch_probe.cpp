#include "core/net/watch_probe.h"

#include "core/net/burst_probe.h"
#include "core/net/icmp_probe_transport.h"
#include "core/platform/host_lookup.h"
#include "core/platform/icmp_socket.h"

namespace ombrix::net {
namespace {

// The transport over a socket of its own.
class OwnedIcmpTransport final : public ProbeTransport
{
public:
    explicit OwnedIcmpTransport(platform::IcmpSocket socket)
        : socket_(std::move(socket)), transport_(socket_, SteadyProbeClock())
    {}

    ReplyShape Shape() const override { return transport_.Shape(); }
    platform::IcmpIo Send(platform::Ipv4Address to, std::span<const std::uint8_t> message) override
    {
        return transport_.Send(to, message);
    }
    platform::IcmpDatagram Receive(std::span<std::uint8_t> buffer) override
    {
        return transport_.Receive(buffer);
    }
    platform::IcmpWait WaitUntil(ProbeClock::time_point deadline, bool forWrite) override
    {
        return transport_.WaitUntil(deadline, forWrite);
    }

private:
    platform::IcmpSocket socket_;
    IcmpProbeTransport transport_;
};

}  // namespace

std::unique_ptr<ProbeTransport> OpenWatchSocket()
{
    std::optional<platform::IcmpSocket> socket = platform::IcmpSocket::Open(
        platform::IcmpSocketChoice::RawThenDatagram, platform::IcmpReceiveBuffer::KernelDefault);
    if (!socket) return nullptr;
    return std::make_unique<OwnedIcmpTransport>(std::move(*socket));
}

WatchProbe::WatchProbe(OpenTransport open, ProbeClock& clock)
    : open_(open ? std::move(open) : OpenWatchSocket), clock_(clock)
{}

WatchProbe::~WatchProbe() = default;

std::optional<double> WatchProbe::operator()(const std::string& host)
{
    if (host != host_ || !address_) {
        host_ = host;
        address_ = platform::LookupIpv4(host);
    }
    if (!address_) return std::nullopt;
    if (!transport_) transport_ = open_();
    if (!transport_) return std::nullopt;
    const platform::Ipv4Address targets[] = {*address_};
    // Replies to earlier requests that come late are still in the socket: the burst reads them
    // with the new one's and counts only the new one's sequence number.
    const BurstFigures figures =
        RunEchoBursts(targets, *transport_, clock_, platform::ProcessEchoIdentifier(),
                      {1, std::chrono::milliseconds(0)})
            .front();
    // A socket that failed is not asked again: the next request opens a new one.
    if (figures.socketError) transport_.reset();
    return figures.minimum;
}

}  // namespace ombrix::net
