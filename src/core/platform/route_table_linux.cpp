#include "core/platform/route_table.h"

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>

namespace ombrix::platform {
namespace {

// Routes per sendmsg. Every route asks for its own answer, and each answer is a datagram of
// its own that counts a few hundred bytes against the receive buffer: a batch of this size
// fits the default buffer even when every route fails.
constexpr std::size_t kRoutesPerBatch = 64;
// A bigger receive buffer where the process may force one (it holds CAP_NET_ADMIN anyway when
// it changes routes); the batch size above is safe without it.
constexpr int kReceiveBuffer = 1 << 20;
constexpr int kAnswerWaitSeconds = 5;

struct SocketCloser
{
    void operator()(mnl_socket* s) const { mnl_socket_close(s); }
};
using NetlinkSocket = std::unique_ptr<mnl_socket, SocketCloser>;

std::optional<std::uint32_t> ParseAddress(const std::string& text)
{
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return address.s_addr;
}

// The message "ip route add/del" sends for the route, without its sequence number.
bool PutRouteMessage(void* place, RouteChange change, const RouteSpec& route, std::uint32_t seq)
{
    const auto destination = ParseAddress(route.destination);
    const auto gateway = ParseAddress(route.gateway);
    if (!destination || !gateway || route.prefixLength < 0 || route.prefixLength > 32) return false;
    nlmsghdr* header = mnl_nlmsg_put_header(place);
    header->nlmsg_seq = seq;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    auto* message = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(header, sizeof(rtmsg)));
    message->rtm_family = AF_INET;
    message->rtm_dst_len = static_cast<unsigned char>(route.prefixLength);
    message->rtm_table = RT_TABLE_MAIN;
    if (change == RouteChange::Add) {
        header->nlmsg_type = RTM_NEWROUTE;
        header->nlmsg_flags |= NLM_F_CREATE | NLM_F_EXCL;
        message->rtm_protocol = RTPROT_BOOT;
        message->rtm_scope = RT_SCOPE_UNIVERSE;
        message->rtm_type = RTN_UNICAST;
    } else {
        header->nlmsg_type = RTM_DELROUTE;
        message->rtm_scope = RT_SCOPE_NOWHERE;
    }
    mnl_attr_put_u32(header, RTA_DST, *destination);
    mnl_attr_put_u32(header, RTA_GATEWAY, *gateway);
    return true;
}

NetlinkSocket OpenSocket(int& error)
{
    NetlinkSocket socket(mnl_socket_open(NETLINK_ROUTE));
    if (!socket || mnl_socket_bind(socket.get(), 0, MNL_SOCKET_AUTOPID) < 0) {
        error = errno != 0 ? errno : EIO;
        return nullptr;
    }
    // Only the header of a refused message comes back with its error.
    int on = 1;
    mnl_socket_setsockopt(socket.get(), NETLINK_CAP_ACK, &on, sizeof(on));
    // Without the right to force it the default buffer serves: nothing to report.
    const int fd = mnl_socket_get_fd(socket.get());
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBuffer, sizeof(kReceiveBuffer));
    // An answer that never comes ends the wait instead of holding the caller.
    const timeval limit{kAnswerWaitSeconds, 0};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    return socket;
}

// Sends routes [first, last) as one batch and reads one answer per sent route into `errors`.
void RunBatch(mnl_socket* socket, RouteChange change, const std::vector<RouteSpec>& routes,
              std::size_t first, std::size_t last, std::uint32_t seqBase, std::vector<int>& errors)
{
    // libmnl wants twice the batch's limit: the message that overflows still fits.
    constexpr std::size_t kBatchLimit = kRoutesPerBatch * 128;
    char sendBuffer[2 * kBatchLimit];
    mnl_nlmsg_batch* batch = mnl_nlmsg_batch_start(sendBuffer, kBatchLimit);
    std::size_t waiting = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (!PutRouteMessage(mnl_nlmsg_batch_current(batch), change, routes[i],
                             seqBase + static_cast<std::uint32_t>(i))) {
            errors[i] = EINVAL;
            continue;
        }
        errors[i] = -1;  // no answer yet
        ++waiting;
        mnl_nlmsg_batch_next(batch);
    }
    const bool sent = waiting == 0 || mnl_socket_sendto(socket, mnl_nlmsg_batch_head(batch),
                                                        mnl_nlmsg_batch_size(batch)) >= 0;
    const int sendError = errno != 0 ? errno : EIO;
    mnl_nlmsg_batch_stop(batch);
    if (!sent) {
        for (std::size_t i = first; i < last; ++i)
            if (errors[i] < 0) errors[i] = sendError;
        return;
    }

    const unsigned portId = mnl_socket_get_portid(socket);
    char answer[MNL_SOCKET_BUFFER_SIZE];
    // rtnetlink answers each message of the batch before sendmsg returns; every answer is
    // already queued, so the loop ends when they are read (or the socket reports a loss).
    while (waiting > 0) {
        const ssize_t length = mnl_socket_recvfrom(socket, answer, sizeof(answer));
        if (length < 0) {
            if (errno == EINTR) continue;
            const int lost = errno;
            for (std::size_t i = first; i < last; ++i)
                if (errors[i] < 0) errors[i] = lost;
            return;
        }
        int left = static_cast<int>(length);
        for (auto* header = reinterpret_cast<nlmsghdr*>(answer); mnl_nlmsg_ok(header, left);
             header = mnl_nlmsg_next(header, &left)) {
            if (header->nlmsg_type != NLMSG_ERROR || header->nlmsg_pid != portId) continue;
            if (header->nlmsg_len < mnl_nlmsg_size(sizeof(nlmsgerr))) continue;
            const auto* error = static_cast<const nlmsgerr*>(mnl_nlmsg_get_payload(header));
            const std::uint32_t index = error->msg.nlmsg_seq - seqBase;
            if (index < first || index >= last || errors[index] >= 0) continue;
            errors[index] = -error->error;
            --waiting;
        }
    }
}

}  // namespace

std::vector<int> ChangeRoutes(RouteChange change, const std::vector<RouteSpec>& routes)
{
    std::vector<int> errors(routes.size(), 0);
    if (routes.empty()) return errors;
    int openError = 0;
    NetlinkSocket socket = OpenSocket(openError);
    if (!socket) {
        errors.assign(routes.size(), openError);
        return errors;
    }
    // The sequence numbers of this call start at a fresh base, as iproute2's do.
    const auto seqBase = static_cast<std::uint32_t>(std::time(nullptr));
    for (std::size_t first = 0; first < routes.size(); first += kRoutesPerBatch) {
        const std::size_t last = std::min(routes.size(), first + kRoutesPerBatch);
        RunBatch(socket.get(), change, routes, first, last, seqBase, errors);
    }
    return errors;
}

}  // namespace ombrix::platform
