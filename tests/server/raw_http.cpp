/*
 * Talks to the service over a bare TCP socket and picks status and body out of the raw reply. The
 * constructor connects or leaves fd_ at -1, in which case sending and reading give up at once; the
 * destructor closes the socket. StatusOf() and BodyOf() work on the text that ReadAll() collected.
 */
#include "server/raw_http.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace ombrix::server::testing {

RawSocket::RawSocket(int port, int receiveTimeoutMs)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Split into seconds and microseconds: 1500 ms become 1 s and 500000 µs. Zero would mean
    // waiting without limit.
    timeval timeout{receiveTimeoutMs / 1000, (receiveTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

RawSocket::~RawSocket()
{
    if (fd_ >= 0) ::close(fd_);
}

bool RawSocket::Send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

std::string RawSocket::ReadAll()
{
    std::string reply;
    char buffer[16384];
    // Bounded by the receive time-out of each call and by the size of what is kept.
    while (fd_ >= 0 && reply.size() < (64u << 20)) {
        const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    return reply;
}

bool RawSocket::ClosedByPeerWithin(int waitMs)
{
    constexpr int kStepMs = 20;
    char buffer[4096];
    for (int waited = 0; fd_ >= 0 && waited <= waitMs; waited += kStepMs) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, kStepMs) <= 0) continue;
        // Data that arrives before the close is read and dropped; left unread, it would keep
        // hiding the end of the stream.
        const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n <= 0) return true;  // end of stream or reset
    }
    return false;
}

int StatusOf(const std::string& reply)
{
    const std::string prefix = "HTTP/1.1 ";
    // The prefix has 9 characters, so a reply needs at least 12 to hold a status code.
    if (reply.rfind(prefix, 0) != 0 || reply.size() < prefix.size() + 3) return -1;
    return std::atoi(reply.substr(prefix.size(), 3).c_str());
}

std::string BodyOf(const std::string& reply)
{
    // The first blank line ends the headers; later ones belong to the body and stay in it.
    const std::size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

}  // namespace ombrix::server::testing
