#pragma once
// An IPv4 socket for ICMP echo requests and replies. A raw socket where the process may open
// one (it needs CAP_NET_RAW); otherwise the unprivileged ICMP datagram ("ping") socket, which
// the kernel allows to the groups in net.ipv4.ping_group_range. The two differ in what they
// hand back: a raw socket delivers whole IPv4 datagrams, a datagram socket only the ICMP
// message, and it replaces the identifier of every request with one of its own.
// The socket never blocks; Wait() is the only place that sleeps.

#include "core/platform/ipv4_address.h"
#include "core/platform/owned_fd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ombrix::platform {

enum class IcmpSocketKind
{
    Raw,
    Datagram
};

enum class IcmpSocketChoice
{
    RawThenDatagram,
    RawOnly,
    DatagramOnly
};

// How much the socket may hold of replies not yet read: the kernel's default is room for a
// couple of hundred, Large for a burst to hundreds of hosts at once.
enum class IcmpReceiveBuffer
{
    KernelDefault,
    Large
};

enum class IcmpIo
{
    Done,
    WouldBlock,
    Failed
};

// Whether the kernel notes when each datagram arrived (SO_TIMESTAMPNS), so that a reply may be
// read long after it came and still be timed.
enum class IcmpArrivalStamps
{
    Off,
    On
};

// What a raw socket lets through: every echo reply the host receives (the probes look at what
// else came, for their traces), or only those carrying this process's identifier, so that a
// watch is not handed the replies of every other program that pings.
enum class IcmpReplyFilter
{
    EchoReplies,
    OwnEchoReplies
};

struct IcmpDatagram
{
    IcmpIo status = IcmpIo::Failed;
    std::size_t size = 0;  // bytes placed in the buffer
    Ipv4Address from;
    // With arrival stamps: how long the datagram had waited in the socket when it was taken.
    std::optional<std::chrono::nanoseconds> waited;
};

struct IcmpWait
{
    bool readable = false;
    bool writable = false;
    bool failed = false;
};

class IcmpSocket
{
public:
    // Opens the first kind that `choice` allows and the process may open; nothing when none.
    static std::optional<IcmpSocket> Open(IcmpSocketChoice choice,
                                          IcmpReceiveBuffer buffer = IcmpReceiveBuffer::Large,
                                          IcmpArrivalStamps stamps = IcmpArrivalStamps::Off,
                                          IcmpReplyFilter filter = IcmpReplyFilter::EchoReplies);

    IcmpSocket(IcmpSocket&& other) noexcept = default;
    IcmpSocket& operator=(IcmpSocket&& other) noexcept = default;
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;
    ~IcmpSocket() = default;

    IcmpSocketKind kind() const { return kind_; }
    // Whether received datagrams carry how long they waited (the kernel took the option).
    bool StampsArrivals() const { return stamps_; }

    // Sends one ICMP message (header and data; the IP header is the kernel's).
    IcmpIo SendTo(Ipv4Address to, std::span<const std::uint8_t> message);

    // Takes one waiting datagram, cut to the buffer's size.
    IcmpDatagram Receive(std::span<std::uint8_t> buffer);

    // Sleeps until a datagram waits, (with `forWrite`) a send may go out, or `timeout` passes.
    IcmpWait Wait(std::chrono::nanoseconds timeout, bool forWrite);

private:
    IcmpSocket(int fd, IcmpSocketKind kind, bool stamps) : fd_(fd), kind_(kind), stamps_(stamps) {}

    OwnedFd fd_;
    IcmpSocketKind kind_ = IcmpSocketKind::Raw;
    bool stamps_ = false;
};

// The identifier of this process's echo requests: the low 16 bits of its process id.
std::uint16_t ProcessEchoIdentifier();

}  // namespace ombrix::platform
