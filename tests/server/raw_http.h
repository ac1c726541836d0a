#pragma once
// Plain TCP sockets to the service on 127.0.0.1 for tests that must send what no HTTP client
// sends: partial requests, floods, conflicting headers.

#include <string>

namespace ombrix::server::testing {

class RawSocket
{
public:
    // Connects to 127.0.0.1:port; every receive waits at most receiveTimeoutMs.
    RawSocket(int port, int receiveTimeoutMs);
    ~RawSocket();
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return fd_ >= 0; }
    // False when the peer no longer takes data.
    bool Send(const std::string& bytes);
    // Everything until the peer closes, an error, or a receive that waits too long.
    std::string ReadAll();
    // Waits at most waitMs for the peer to end the connection; true when it did.
    bool ClosedByPeerWithin(int waitMs);

private:
    int fd_ = -1;
};

// The status code of a raw HTTP reply, -1 when there is none.
int StatusOf(const std::string& reply);
// The body of a raw HTTP reply (after the blank line).
std::string BodyOf(const std::string& reply);

}  // namespace ombrix::server::testing
