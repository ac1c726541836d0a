#include "core/platform/icmp_socket.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

namespace ombrix::platform {
namespace {

// Room for a few hundred replies arriving together; a raw socket also sees every other echo
// reply that reaches the host. Best effort: without the right to exceed rmem_max the kernel
// keeps its ceiling.
constexpr int kReceiveBufferBytes = 1 << 20;

// Set once the kernel has refused to exceed rmem_max for this process (it lacks
// CAP_NET_ADMIN): later sockets ask only for what rmem_max allows, without the refused call.
std::atomic<bool> forceRefused{false};

void EnlargeReceiveBuffer(int fd, IcmpReceiveBuffer buffer)
{
    if (buffer == IcmpReceiveBuffer::KernelDefault) return;
    const int bytes = kReceiveBufferBytes;
    if (!forceRefused.load(std::memory_order_relaxed)) {
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return;
        if (errno == EPERM) forceRefused.store(true, std::memory_order_relaxed);
    }
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

// A raw ICMP socket gets every ICMP message the host receives; let only echo replies through.
void KeepOnlyEchoReplies(int fd)
{
    icmp_filter filter{};
    // A set bit blocks the type of that number. ICMP_ECHOREPLY is 0, so the mask is ~1 =
    // 0xFFFFFFFE and type 0 alone passes among types 0 to 31.
    filter.data = ~(1U << ICMP_ECHOREPLY);
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
}

// In the kernel, before anything is queued: a raw socket's datagram starts with the IPv4
// header; the ICMP type must be echo reply and the identifier this process's, written as the
// echo requests write it.
void KeepOnlyOwnEchoReplies(int fd)
{
    const std::uint16_t identifier = ProcessEchoIdentifier();
    std::uint8_t bytes[2];
    std::memcpy(bytes, &identifier, sizeof bytes);
    const std::uint32_t asLoaded = (std::uint32_t{bytes[0]} << 8) | bytes[1];
    sock_filter code[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),  // X = the IPv4 header's length
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),   // A = ICMP type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 0, 3),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),  // A = identifier
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, asLoaded, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu),  // the whole datagram
        BPF_STMT(BPF_RET | BPF_K, 0),            // dropped
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

bool AskForArrivalStamps(int fd, IcmpArrivalStamps stamps)
{
    if (stamps == IcmpArrivalStamps::Off) return false;
    const int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

// How long ago the kernel's arrival stamp of the message was, if it carries one.
std::optional<std::chrono::nanoseconds> WaitedSince(msghdr& message)
{
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec arrived{};
        std::memcpy(&arrived, CMSG_DATA(c), sizeof arrived);
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const auto waited = std::chrono::seconds(now.tv_sec - arrived.tv_sec) +
                            std::chrono::nanoseconds(now.tv_nsec - arrived.tv_nsec);
        // The wall clock may have been set back meanwhile.
        return std::max(waited, std::chrono::nanoseconds::zero());
    }
    return std::nullopt;
}

int OpenKind(IcmpSocketKind kind)
{
    const int type = kind == IcmpSocketKind::Raw ? SOCK_RAW : SOCK_DGRAM;
    // Both flags are set as the socket is created, so a fork and exec in another thread cannot
    // inherit it in between.
    return ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
}

}  // namespace

std::optional<IcmpSocket> IcmpSocket::Open(IcmpSocketChoice choice, IcmpReceiveBuffer buffer,
                                           IcmpArrivalStamps stamps, IcmpReplyFilter filter)
{
    if (choice != IcmpSocketChoice::DatagramOnly) {
        const int fd = OpenKind(IcmpSocketKind::Raw);
        if (fd >= 0) {
            if (filter == IcmpReplyFilter::OwnEchoReplies)
                KeepOnlyOwnEchoReplies(fd);
            else
                KeepOnlyEchoReplies(fd);
            EnlargeReceiveBuffer(fd, buffer);
            return IcmpSocket(fd, IcmpSocketKind::Raw, AskForArrivalStamps(fd, stamps));
        }
    }
    if (choice != IcmpSocketChoice::RawOnly) {
        const int fd = OpenKind(IcmpSocketKind::Datagram);
        if (fd >= 0) {
            EnlargeReceiveBuffer(fd, buffer);
            return IcmpSocket(fd, IcmpSocketKind::Datagram, AskForArrivalStamps(fd, stamps));
        }
    }
    return std::nullopt;
}

IcmpIo IcmpSocket::SendTo(Ipv4Address to, std::span<const std::uint8_t> message)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(to.value);
    for (;;) {
        const ssize_t sent = ::sendto(fd_.get(), message.data(), message.size(), MSG_DONTWAIT,
                                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent >= 0) return IcmpIo::Done;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return IcmpIo::WouldBlock;
        return IcmpIo::Failed;
    }
}

IcmpDatagram IcmpSocket::Receive(std::span<std::uint8_t> buffer)
{
    for (;;) {
        sockaddr_in from{};
        iovec data{buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        if (stamps_) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
        }
        const ssize_t got = ::recvmsg(fd_.get(), &message, MSG_DONTWAIT);
        if (got >= 0) {
            IcmpDatagram datagram;
            datagram.status = IcmpIo::Done;
            datagram.size = static_cast<std::size_t>(got);
            if (message.msg_namelen >= sizeof from && from.sin_family == AF_INET)
                datagram.from = Ipv4Address{ntohl(from.sin_addr.s_addr)};
            if (stamps_) datagram.waited = WaitedSince(message);
            return datagram;
        }
        if (errno == EINTR) continue;
        IcmpDatagram datagram;
        datagram.status =
            (errno == EAGAIN || errno == EWOULDBLOCK) ? IcmpIo::WouldBlock : IcmpIo::Failed;
        return datagram;
    }
}

IcmpWait IcmpSocket::Wait(std::chrono::nanoseconds timeout, bool forWrite)
{
    if (timeout < std::chrono::nanoseconds::zero()) timeout = std::chrono::nanoseconds::zero();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec limit{static_cast<time_t>(seconds.count()),
                         static_cast<long>((timeout - seconds).count())};
    pollfd entry{fd_.get(), static_cast<short>(POLLIN | (forWrite ? POLLOUT : 0)), 0};
    IcmpWait result;
    const int ready = ::ppoll(&entry, 1, &limit, nullptr);
    if (ready < 0) {
        result.failed = errno != EINTR;
        return result;
    }
    // An error condition is reported by the next receive, which then fails.
    result.readable = (entry.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    result.writable = (entry.revents & POLLOUT) != 0;
    result.failed = (entry.revents & POLLNVAL) != 0;
    return result;
}

std::uint16_t ProcessEchoIdentifier()
{
    // Process numbers can exceed 16 bits, so two processes may share a result: 70000 gives 4464.
    return static_cast<std::uint16_t>(::getpid() & 0xFFFF);
}

}  // namespace ombrix::platform
