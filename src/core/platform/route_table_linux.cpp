#include "core/platform/route_table.h"

#include "core/platform/shared_library.h"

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

// libmnl is loaded with the first change of routes, not with the program: the windows show
// without it, and most runs never change a route.
struct MnlLibrary
{
    bool loaded = false;
    decltype(&::mnl_socket_open) socketOpen = nullptr;
    decltype(&::mnl_socket_bind) socketBind = nullptr;
    decltype(&::mnl_socket_close) socketClose = nullptr;
    decltype(&::mnl_socket_setsockopt) socketSetsockopt = nullptr;
    decltype(&::mnl_socket_get_fd) socketGetFd = nullptr;
    decltype(&::mnl_socket_get_portid) socketGetPortid = nullptr;
    decltype(&::mnl_socket_sendto) socketSendto = nullptr;
    decltype(&::mnl_socket_recvfrom) socketRecvfrom = nullptr;
    decltype(&::mnl_nlmsg_put_header) nlmsgPutHeader = nullptr;
    decltype(&::mnl_nlmsg_put_extra_header) nlmsgPutExtraHeader = nullptr;
    decltype(&::mnl_nlmsg_ok) nlmsgOk = nullptr;
    decltype(&::mnl_nlmsg_next) nlmsgNext = nullptr;
    decltype(&::mnl_nlmsg_size) nlmsgSize = nullptr;
    decltype(&::mnl_nlmsg_get_payload) nlmsgGetPayload = nullptr;
    decltype(&::mnl_nlmsg_batch_start) batchStart = nullptr;
    decltype(&::mnl_nlmsg_batch_stop) batchStop = nullptr;
    decltype(&::mnl_nlmsg_batch_next) batchNext = nullptr;
    decltype(&::mnl_nlmsg_batch_current) batchCurrent = nullptr;
    decltype(&::mnl_nlmsg_batch_head) batchHead = nullptr;
    decltype(&::mnl_nlmsg_batch_size) batchSize = nullptr;
    decltype(&::mnl_attr_put_u32) attrPutU32 = nullptr;
};

MnlLibrary LoadMnlLibrary()
{
    MnlLibrary l;
    void* handle = LoadLibraryForGood("libmnl.so.0");
    if (!handle) return l;
    l.loaded = ResolveSymbol(handle, "mnl_socket_open", l.socketOpen) &&
               ResolveSymbol(handle, "mnl_socket_bind", l.socketBind) &&
               ResolveSymbol(handle, "mnl_socket_close", l.socketClose) &&
               ResolveSymbol(handle, "mnl_socket_setsockopt", l.socketSetsockopt) &&
               ResolveSymbol(handle, "mnl_socket_get_fd", l.socketGetFd) &&
               ResolveSymbol(handle, "mnl_socket_get_portid", l.socketGetPortid) &&
               ResolveSymbol(handle, "mnl_socket_sendto", l.socketSendto) &&
               ResolveSymbol(handle, "mnl_socket_recvfrom", l.socketRecvfrom) &&
               ResolveSymbol(handle, "mnl_nlmsg_put_header", l.nlmsgPutHeader) &&
               ResolveSymbol(handle, "mnl_nlmsg_put_extra_header", l.nlmsgPutExtraHeader) &&
               ResolveSymbol(handle, "mnl_nlmsg_ok", l.nlmsgOk) &&
               ResolveSymbol(handle, "mnl_nlmsg_next", l.nlmsgNext) &&
               ResolveSymbol(handle, "mnl_nlmsg_size", l.nlmsgSize) &&
               ResolveSymbol(handle, "mnl_nlmsg_get_payload", l.nlmsgGetPayload) &&
               ResolveSymbol(handle, "mnl_nlmsg_batch_start", l.batchStart) &&
               ResolveSymbol(handle, "mnl_nlmsg_batch_stop", l.batchStop) &&
               ResolveSymbol(handle, "mnl_nlmsg_batch_next", l.batchNext) &&
               ResolveSymbol(handle, "mnl_nlmsg_batch_current", l.batchCurrent) &&
               ResolveSymbol(handle, "mnl_nlmsg_batch_head", l.batchHead) &&
               ResolveSymbol(handle, "mnl_nlmsg_batch_size", l.batchSize) &&
               ResolveSymbol(handle, "mnl_attr_put_u32", l.attrPutU32);
    return l;
}

// The loaded library, or nullptr when it cannot be loaded; loaded once, safe from any thread.
const MnlLibrary* Mnl()
{
    static const MnlLibrary library = LoadMnlLibrary();
    return library.loaded ? &library : nullptr;
}

struct SocketCloser
{
    void operator()(mnl_socket* s) const { Mnl()->socketClose(s); }
};
using NetlinkSocket = std::unique_ptr<mnl_socket, SocketCloser>;

std::optional<std::uint32_t> ParseAddress(const std::string& text)
{
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return address.s_addr;
}

// The message "ip route add/del" sends for the route, without its sequence number.
bool PutRouteMessage(const MnlLibrary& mnl, void* place, RouteChange change, const RouteSpec& route,
                     std::uint32_t seq)
{
    const auto destination = ParseAddress(route.destination);
    const auto gateway = ParseAddress(route.gateway);
    if (!destination || !gateway || route.prefixLength < 0 || route.prefixLength > 32) return false;
    nlmsghdr* header = mnl.nlmsgPutHeader(place);
    header->nlmsg_seq = seq;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    auto* message = static_cast<rtmsg*>(mnl.nlmsgPutExtraHeader(header, sizeof(rtmsg)));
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
    mnl.attrPutU32(header, RTA_DST, *destination);
    mnl.attrPutU32(header, RTA_GATEWAY, *gateway);
    return true;
}

NetlinkSocket OpenSocket(const MnlLibrary& mnl, int& error)
{
    NetlinkSocket socket(mnl.socketOpen(NETLINK_ROUTE));
    if (!socket || mnl.socketBind(socket.get(), 0, MNL_SOCKET_AUTOPID) < 0) {
        error = errno != 0 ? errno : EIO;
        return nullptr;
    }
    // Only the header of a refused message comes back with its error.
    int on = 1;
    mnl.socketSetsockopt(socket.get(), NETLINK_CAP_ACK, &on, sizeof(on));
    // Without the right to force it the default buffer serves: nothing to report.
    const int fd = mnl.socketGetFd(socket.get());
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveBuffer, sizeof(kReceiveBuffer));
    // An answer that never comes ends the wait instead of holding the caller.
    const timeval limit{kAnswerWaitSeconds, 0};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    return socket;
}

// Sends routes [first, last) as one batch and reads one answer per sent route into `errors`.
void RunBatch(const MnlLibrary& mnl, mnl_socket* socket, RouteChange change,
              const std::vector<RouteSpec>& routes, std::size_t first, std::size_t last,
              std::uint32_t seqBase, std::vector<int>& errors)
{
    // libmnl wants twice the batch's limit: the message that overflows still fits.
    constexpr std::size_t kBatchLimit = kRoutesPerBatch * 128;
    char sendBuffer[2 * kBatchLimit];
    mnl_nlmsg_batch* batch = mnl.batchStart(sendBuffer, kBatchLimit);
    std::size_t waiting = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (!PutRouteMessage(mnl, mnl.batchCurrent(batch), change, routes[i],
                             seqBase + static_cast<std::uint32_t>(i))) {
            errors[i] = EINVAL;
            continue;
        }
        errors[i] = -1;  // no answer yet
        ++waiting;
        mnl.batchNext(batch);
    }
    const bool sent =
        waiting == 0 || mnl.socketSendto(socket, mnl.batchHead(batch), mnl.batchSize(batch)) >= 0;
    const int sendError = errno != 0 ? errno : EIO;
    mnl.batchStop(batch);
    if (!sent) {
        for (std::size_t i = first; i < last; ++i)
            if (errors[i] < 0) errors[i] = sendError;
        return;
    }

    const unsigned portId = mnl.socketGetPortid(socket);
    char answer[MNL_SOCKET_BUFFER_SIZE];
    // rtnetlink answers each message of the batch before sendmsg returns; every answer is
    // already queued, so the loop ends when they are read (or the socket reports a loss).
    while (waiting > 0) {
        const ssize_t length = mnl.socketRecvfrom(socket, answer, sizeof(answer));
        if (length < 0) {
            if (errno == EINTR) continue;
            const int lost = errno;
            for (std::size_t i = first; i < last; ++i)
                if (errors[i] < 0) errors[i] = lost;
            return;
        }
        int left = static_cast<int>(length);
        for (auto* header = reinterpret_cast<nlmsghdr*>(answer); mnl.nlmsgOk(header, left);
             header = mnl.nlmsgNext(header, &left)) {
            if (header->nlmsg_type != NLMSG_ERROR || header->nlmsg_pid != portId) continue;
            if (header->nlmsg_len < mnl.nlmsgSize(sizeof(nlmsgerr))) continue;
            const auto* error = static_cast<const nlmsgerr*>(mnl.nlmsgGetPayload(header));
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
    const MnlLibrary* mnl = Mnl();
    if (!mnl) {
        errors.assign(routes.size(), ELIBACC);
        return errors;
    }
    int openError = 0;
    NetlinkSocket socket = OpenSocket(*mnl, openError);
    if (!socket) {
        errors.assign(routes.size(), openError);
        return errors;
    }
    // The sequence numbers of this call start at a fresh base, as iproute2's do.
    const auto seqBase = static_cast<std::uint32_t>(std::time(nullptr));
    for (std::size_t first = 0; first < routes.size(); first += kRoutesPerBatch) {
        const std::size_t last = std::min(routes.size(), first + kRoutesPerBatch);
        RunBatch(*mnl, socket.get(), change, routes, first, last, seqBase, errors);
    }
    return errors;
}

}  // namespace ombrix::platform
