#include "server/http/http_service.h"

#include "core/common/text.h"
#include "core/platform/owned_fd.h"
#include "server/rules/client_address.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

namespace ombrix::server {
namespace {

// One request's state between the library's calls of the access handler.
struct RequestState
{
    // Set from method and path at the first call; when false, body bytes are consumed but not
    // stored.
    bool takesBody = false;
    // Stays set once the limit is passed, so that a later small piece is not appended to the
    // emptied body as if it were the start.
    bool tooLarge = false;
    // Set before a reply is made, so that further calls for the same request do not queue a second
    // response.
    bool answered = false;
    bool checking = false;  // suspended while a check worker answers it
    std::string body;
    // The check worker's reply; handed over under the mutex.
    std::mutex checkedMutex;
    std::optional<HttpReply> checked;
};

// What CountHeader gathers in one pass over the headers; RefuseByHeaders judges it afterwards.
struct HeaderCounts
{
    std::size_t all = 0;
    std::size_t contentLength = 0;
    std::size_t transferEncoding = 0;
    // The last well-formed value; it decides nothing when there are several, since more than one
    // Content-Length is refused.
    std::optional<std::uint64_t> declaredLength;
    bool badLength = false;
};

// Called by the library once for each header. It returns MHD_YES even for a bad one, because
// MHD_NO would end the iteration and leave the counts incomplete.
MHD_Result CountHeader(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    auto& counts = *static_cast<HeaderCounts*>(cls);
    ++counts.all;
    if (common::EqualsIgnoringAsciiCase(key, "Content-Length")) {
        ++counts.contentLength;
        // The library may pass null for a header without a value; it becomes empty text and counts
        // as malformed.
        const std::string_view text = value != nullptr ? value : "";
        std::uint64_t length = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
        // The whole value must be decimal digits that fit 64 bits: "12a" stops before the end,
        // "+5" and "-5" do not parse as unsigned, and a longer number reports out of range.
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            counts.badLength = true;
        } else {
            counts.declaredLength = length;
        }
    } else if (common::EqualsIgnoringAsciiCase(key, "Transfer-Encoding")) {
        ++counts.transferEncoding;
    }
    return MHD_YES;
}

// The refusal of a request whose headers alone say it cannot be served, or nullopt.
std::optional<HttpReply> RefuseByHeaders(MHD_Connection* connection)
{
    HeaderCounts counts;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, CountHeader, &counts);
    // Repeated headers count each time; 100 pass and 101 are refused.
    if (counts.all > kMaxRequestHeaders) {
        return PlainReply(431, "request header fields too large\n");
    }
    // Two lengths are refused even when equal, and so is a length beside Transfer-Encoding,
    // because the end of the body must not depend on which header is believed.
    if (counts.contentLength > 1 || counts.badLength ||
        (counts.contentLength > 0 && counts.transferEncoding > 0)) {
        return PlainReply(400, "conflicting or malformed Content-Length\n");
    }
    // A declared 8192 passes and 8193 is refused before any body is read. A chunked body declares
    // no length, so Handle also counts the bytes as they come.
    if (counts.declaredLength && *counts.declaredLength > kMaxRequestBodyBytes) {
        return PlainReply(413, "request too large\n");
    }
    return std::nullopt;
}

// The peer's address as numeric text, or empty when it cannot be told. NI_NUMERICHOST avoids a
// name lookup, which would block the worker thread and its other connections.
std::string ClientAddress(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr) return {};
    const sockaddr* address = info->client_addr;
    const socklen_t size =
        address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    char text[NI_MAXHOST] = {};
    if (getnameinfo(address, size, text, sizeof(text), nullptr, 0, NI_NUMERICHOST) != 0) return {};
    return text;
}

// The entry that ConnectionChanged stored as the socket context, or null when there is none.
ConnectionDeadlines::Entry* DeadlineEntry(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info != nullptr ? static_cast<ConnectionDeadlines::Entry*>(info->socket_context)
                           : nullptr;
}

MHD_Result Send(MHD_Connection* connection, const HttpReply& reply)
{
    MHD_Response* response = nullptr;
    int status = reply.status;
    if (!reply.file.empty()) {
        platform::OwnedFd file(::open(reply.file.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.valid()) {
            // The response closes the file once it is made; until then the file is ours.
            response = MHD_create_response_from_fd64(reply.fileSize, file.get());
            if (response != nullptr) (void)file.release();
        }
        if (response == nullptr) return Send(connection, PlainReply(404, "no release file\n"));
    } else {
        response = MHD_create_response_from_buffer(
            reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    }
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    if (!reply.allow.empty()) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, reply.allow.c_str());
    }
    if (reply.retryAfter > 0) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER,
                                std::to_string(reply.retryAfter).c_str());
    }
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(status), response);
    MHD_destroy_response(response);
    return queued;
}

// Answers a request that goes no further. The answered flag is set first, so later calls drop
// remaining body bytes and send nothing more.
MHD_Result Refuse(HttpService& service, MHD_Connection* connection, RequestState& state,
                  const HttpReply& reply)
{
    state.answered = true;
    service.deadlines().Answering(DeadlineEntry(connection));
    return Send(connection, reply);
}

// Hands the identity check to a check worker and suspends the connection until its reply is
// there; refusals (malformed form, too many checks, no room) are sent at once.
MHD_Result StartCheck(HttpService& service, MHD_Connection* connection, RequestState& state,
                      const HttpRequest& request)
{
    auto form = ReadIdentityForm(request);
    if (const HttpReply* refusal = std::get_if<HttpReply>(&form)) return Send(connection, *refusal);
    // Both callbacks refer to state after this function has returned. That works because it is on
    // the heap until RequestCompleted deletes it.
    const auto suspend = [connection, &state] {
        MHD_suspend_connection(connection);
        state.checking = true;
    };
    // The reply is stored before the connection resumes, because resuming lets a library thread
    // enter Handle at once and look for it. The lock is released first so that Handle need not
    // wait for it.
    const auto done = [connection, &state](HttpReply reply) {
        {
            std::lock_guard lock(state.checkedMutex);
            state.checked = std::move(reply);
        }
        MHD_resume_connection(connection);
    };
    // A returned reply means the check was not started, so it is sent from here; otherwise done
    // delivers the answer later.
    if (auto refusal =
            service.checks().Start(std::move(std::get<IdentityRequest>(form)),
                                   ClientAddressKey(request.remoteAddress), suspend, done)) {
        return Send(connection, *refusal);
    }
    // Returning without a queued response is right here only because the connection is suspended.
    return MHD_YES;
}

MHD_Result Handle(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char* uploadData, size_t* uploadSize, void** context)
{
    auto& service = *static_cast<HttpService*>(cls);
    auto* state = static_cast<RequestState*>(*context);
    if (state == nullptr) {
        // Headers are in; the body (if any) follows in later calls.
        state = new (std::nothrow) RequestState;
        if (state == nullptr) return MHD_NO;
        *context = state;
        state->takesBody = TakesBody(method, url);
        if (auto refusal = RefuseByHeaders(connection)) {
            return Refuse(service, connection, *state, *refusal);
        }
        return MHD_YES;
    }
    if (*uploadSize > 0) {
        if (!state->answered && state->takesBody) {
            if (state->body.size() + *uploadSize > kMaxRequestBodyBytes) {
                state->tooLarge = true;
                state->body.clear();
            } else if (!state->tooLarge) {
                state->body.append(uploadData, *uploadSize);
            }
        }
        *uploadSize = 0;
        return MHD_YES;
    }
    if (state->checking) {
        // Resumed: the check worker's reply is there.
        std::optional<HttpReply> reply;
        {
            std::lock_guard lock(state->checkedMutex);
            reply = std::move(state->checked);
        }
        if (!reply) return MHD_YES;
        state->checking = false;
        return Send(connection, *reply);
    }
    if (state->answered) return MHD_YES;
    if (state->tooLarge) {
        return Refuse(service, connection, *state, PlainReply(413, "request too large\n"));
    }
    state->answered = true;
    service.deadlines().Answering(DeadlineEntry(connection));
    HttpRequest request;
    request.method = method;
    request.path = url;
    if (const char* sortId =
            MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "SortID")) {
        request.sortId = sortId;
    }
    request.body = std::move(state->body);
    request.remoteAddress = ClientAddress(connection);
    if (IsIdentityCheck(request)) return StartCheck(service, connection, *state, request);
    return Send(connection, AnswerRequest(service.db(), service.lists(), request));
}

// Runs however the request ended, so the state is freed after failures too. The deadline entry
// belongs to the connection and may serve its next request.
void RequestCompleted(void* cls, MHD_Connection* connection, void** context,
                      MHD_RequestTerminationCode)
{
    delete static_cast<RequestState*>(*context);
    *context = nullptr;
    static_cast<HttpService*>(cls)->deadlines().Answered(DeadlineEntry(connection));
}

// Called when a connection starts and again when it closes. The entry is made from the socket's
// descriptor and kept in the socket context between the two.
void ConnectionChanged(void* cls, MHD_Connection* connection, void** socketContext,
                       MHD_ConnectionNotificationCode code)
{
    auto& deadlines = static_cast<HttpService*>(cls)->deadlines();
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        *socketContext = info != nullptr ? deadlines.Open(info->connect_fd) : nullptr;
    } else {
        deadlines.Close(static_cast<ConnectionDeadlines::Entry*>(*socketContext));
        *socketContext = nullptr;
    }
}

// A listening TCP socket for host:port with the service's backlog, or -1.
int Listen(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    platform::OwnedFd fd;
    for (addrinfo* at = found; at != nullptr && !fd.valid(); at = at->ai_next) {
        fd.reset(::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          at->ai_protocol));
        if (!fd.valid()) continue;
        const int yes = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        if (::bind(fd.get(), at->ai_addr, at->ai_addrlen) != 0 ||
            ::listen(fd.get(), kListenBacklog) != 0)
            fd.reset();
    }
    freeaddrinfo(found);
    return fd.release();
}

// Asks the kernel for the port, the only way to learn it after binding port 0. The value is stored
// in network byte order.
int BoundPort(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

}  // namespace

const char* HttpLibraryVersion()
{
    return MHD_get_version();
}

bool HttpLibraryAnswersOddLengthsTwice()
{
    // The library's own count of its version: 0x00097500 is 0.9.75.
    return MHD_VERSION <= 0x00097500;
}

HttpService::HttpService(Database& db, DeadlineLimits limits, const CheckLimits& checks)
    : db_(db), deadlines_(limits), checks_(db, checks), lists_(db)
{}

HttpService::~HttpService() = default;

common::ValueOrError<int, std::string> HttpService::Bind(const std::string& host, int port)
{
    if (port < 0 || port > 65535)
        return common::Unexpected<std::string>("port must be between 0 and 65535");
    platform::OwnedFd fd(listenFd_.valid() ? -1 : Listen(host, port));
    const int bound = fd.valid() ? BoundPort(fd.get()) : -1;
    if (bound <= 0)
        return common::Unexpected("cannot listen on " + host + " port " + std::to_string(port));
    listenFd_ = std::move(fd);
    return bound;
}

bool HttpService::Run()
{
    std::unique_lock lock(mutex_);
    if (stopRequested_) return true;
    if (!listenFd_.valid()) return false;
    MHD_Daemon* daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME, 0,
        nullptr, nullptr, &Handle, this, MHD_OPTION_LISTEN_SOCKET,
        static_cast<MHD_socket>(listenFd_.get()), MHD_OPTION_THREAD_POOL_SIZE, kHttpWorkers,
        MHD_OPTION_CONNECTION_LIMIT, kMaxConnections, MHD_OPTION_CONNECTION_TIMEOUT,
        kIdleTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemoryBytes,
        MHD_OPTION_NOTIFY_COMPLETED, &RequestCompleted, this, MHD_OPTION_NOTIFY_CONNECTION,
        &ConnectionChanged, this, MHD_OPTION_END);
    if (daemon == nullptr) return false;
    (void)listenFd_.release();  // the library closes it when it stops
    stopped_.wait(lock, [this] { return stopRequested_; });
    // Every suspended check is answered (and its connection resumed) before the library stops,
    // which it requires.
    checks_.Stop();
    MHD_stop_daemon(daemon);
    return true;
}

// Setting the flag under the mutex keeps the notification from falling between Run's test and its
// sleep.
void HttpService::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    stopped_.notify_all();
}

}  // namespace ombrix::server
