#include "core/net/watch_probe.h"

#include "core/net/burst_probe.h"
#include "core/net/echo_sequence.h"
#include "core/net/icmp_echo.h"
#include "core/net/icmp_probe_transport.h"
#include "core/platform/host_lookup.h"
#include "core/platform/icmp_socket.h"

#include <algorithm>
#include <array>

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
    bool StampsArrivals() const override { return transport_.StampsArrivals(); }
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
        platform::IcmpSocketChoice::RawThenDatagram, platform::IcmpReceiveBuffer::KernelDefault,
        platform::IcmpArrivalStamps::On, platform::IcmpReplyFilter::OwnEchoReplies);
    if (!socket) return nullptr;
    return std::make_unique<OwnedIcmpTransport>(std::move(*socket));
}

WatchProbe::WatchProbe(OpenTransport open, ProbeClock& clock)
    : open_(open ? std::move(open) : OpenWatchSocket),
      clock_(clock),
      identifier_(platform::ProcessEchoIdentifier())
{}

WatchProbe::~WatchProbe() = default;

bool WatchProbe::Prepare(const std::string& host)
{
    if (host != host_ || !address_) {
        host_ = host;
        address_ = platform::LookupIpv4(host);
    }
    if (!address_) return false;
    if (!transport_) transport_ = open_();
    return true;
}

std::optional<double> WatchProbe::operator()(const std::string& host)
{
    if (!Prepare(host) || !transport_) return std::nullopt;
    const platform::Ipv4Address targets[] = {*address_};
    // Replies to earlier requests that come late are still in the socket: the burst reads them
    // with the new one's and counts only the new one's sequence number.
    const BurstFigures figures =
        RunEchoBursts(targets, *transport_, clock_, identifier_, {1, std::chrono::milliseconds(0)})
            .front();
    // A socket that failed is not asked again: the next request opens a new one.
    if (figures.socketError) transport_.reset();
    return figures.minimum;
}

WatchTurn WatchProbe::Turn(const std::string& host)
{
    bool opened = transport_ == nullptr;
    const bool addressed = Prepare(host);
    opened = opened && transport_ != nullptr;
    // A new socket's first request waits for its answer too: the kernel turns its arrival stamps
    // on a moment after the first socket asks for them, and a reply that came before has none,
    // so that it could not be timed at the next turn.
    if (transport_ && (opened || !transport_->StampsArrivals())) {
        turnBefore_ = false;
        sent_.reset();
        return {WatchTurn::Of::ThisTurn, (*this)(host)};
    }
    WatchTurn turn;
    if (turnBefore_) turn = {WatchTurn::Of::TurnBefore, TakeAnswer()};
    turnBefore_ = true;
    sent_.reset();
    if (addressed && !transport_) transport_ = open_();  // the one before failed while read
    if (addressed && transport_) SendRequest(*address_);
    return turn;
}

std::optional<double> WatchProbe::TakeAnswer()
{
    if (!sent_ || !transport_) return std::nullopt;
    const SentRequest request = *sent_;
    const ReplyShape shape = transport_->Shape();
    std::optional<double> roundTrip;
    std::array<std::uint8_t, kReplyBufferSize> buffer{};
    // What waits before the answer (late replies to earlier requests, copies) is read and passed
    // over, within a bound; the answer ends the reads, so that a turn that has it makes no second
    // read to find the socket empty. Whatever came after it is read at the next turn.
    constexpr int kReadsPerTurn = 256;
    for (int read = 0; read < kReadsPerTurn; ++read) {
        const platform::IcmpDatagram got = transport_->Receive(buffer);
        if (got.status == platform::IcmpIo::WouldBlock) break;
        if (got.status == platform::IcmpIo::Failed) {
            transport_.reset();  // the next turn opens a new socket
            break;
        }
        if (!got.waited) continue;
        const std::size_t size = std::min(got.size, buffer.size());
        const EchoReplyFields reply =
            ReadEchoReply(std::span<const std::uint8_t>(buffer.data(), size), shape);
        if (reply.tooShort || reply.type != kIcmpEchoReply) continue;
        if (shape == ReplyShape::WithIpHeader && reply.identifier != identifier_) continue;
        if (got.from != request.to || reply.sequence != request.sequence) continue;
        const auto elapsed = clock_.Now() - *got.waited - request.at;
        if (elapsed < std::chrono::nanoseconds::zero() || elapsed >= kBurstReplyTimeout) continue;
        roundTrip = std::chrono::duration<double, std::milli>(elapsed).count();
        break;
    }
    return roundTrip;
}

void WatchProbe::SendRequest(platform::Ipv4Address to)
{
    const std::uint16_t sequence = TakeEchoSequence();
    const ProbeClock::time_point at = clock_.Now();
    const EchoRequest message = BuildEchoRequest(identifier_, sequence, EchoTick(at));
    const platform::IcmpIo io = transport_->Send(to, message);
    if (io == platform::IcmpIo::Done)
        sent_ = SentRequest{to, sequence, at};
    else if (io == platform::IcmpIo::Failed)
        transport_.reset();  // lost; the next turn opens a new socket
}

}  // namespace ombrix::net
