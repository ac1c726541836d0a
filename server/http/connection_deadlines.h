#pragma once
// Deadlines of the open connections: a request must arrive whole within a deadline counted from
// the connection's start or from its previous answer, and an idle connection is closed after the
// same time, or much sooner when the service runs short of connections. The overdue sockets are
// shut down from a thread of their own; the HTTP layer then sees them end and closes them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace ombrix::server {

struct DeadlineLimits
{
    std::chrono::milliseconds request{10'000};
    std::chrono::milliseconds whenCrowded{2'000};
    std::size_t crowded = 512;  // open connections from which whenCrowded applies
    std::chrono::milliseconds tick{200};
};

class ConnectionDeadlines
{
public:
    // One connection; owned by ConnectionDeadlines between Open() and Close().
    struct Entry;

    explicit ConnectionDeadlines(DeadlineLimits limits);
    ~ConnectionDeadlines();
    ConnectionDeadlines(const ConnectionDeadlines&) = delete;
    ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

    // A new connection on socket fd; its clock starts now.
    Entry* Open(int fd);
    // The whole request has arrived and is being answered: no deadline until Answered().
    void Answering(Entry* entry);
    // The answer is sent; the connection's clock starts again.
    void Answered(Entry* entry);
    // The connection is about to be closed; entry is gone afterwards. Accepts nullptr.
    void Close(Entry* entry);

private:
    void Watch();

    const DeadlineLimits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::unordered_set<Entry*> entries_;
    std::thread watcher_;
};

}  // namespace ombrix::server
