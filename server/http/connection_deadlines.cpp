/*
 * Shuts down sockets whose request or idle time has run too long. The HTTP layer reports each
 * connection's stages through Open, Answering, Answered and Close, which update its entry under
 * the mutex, while a watcher thread scans all entries at every tick.
 */
#include "server/http/connection_deadlines.h"

#include <sys/socket.h>

namespace ombrix::server {

using Clock = std::chrono::steady_clock;

struct ConnectionDeadlines::Entry
{
    // The socket is borrowed: it is shut down here but never closed.
    int fd = -1;
    Clock::time_point since;
    bool answering = false;
    bool shut = false;
};

ConnectionDeadlines::ConnectionDeadlines(DeadlineLimits limits)
    : limits_(limits), watcher_([this] { Watch(); })
{}

ConnectionDeadlines::~ConnectionDeadlines()
{
    {
        // Set under the lock, so the watcher cannot miss it between its test and its wait, which
        // would delay the join by a tick.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    watcher_.join();
    for (Entry* entry : entries_) delete entry;
}

ConnectionDeadlines::Entry* ConnectionDeadlines::Open(int fd)
{
    auto* entry = new Entry{fd, Clock::now(), false, false};
    std::lock_guard lock(mutex_);
    entries_.insert(entry);
    return entry;
}

void ConnectionDeadlines::Answering(Entry* entry)
{
    if (entry == nullptr) return;
    std::lock_guard lock(mutex_);
    entry->answering = true;
}

void ConnectionDeadlines::Answered(Entry* entry)
{
    if (entry == nullptr) return;
    std::lock_guard lock(mutex_);
    entry->answering = false;
    entry->since = Clock::now();
}

void ConnectionDeadlines::Close(Entry* entry)
{
    if (entry == nullptr) return;
    {
        std::lock_guard lock(mutex_);
        // Once the entry is out of the set, the watcher can no longer reach it, so it can be
        // deleted without the lock.
        entries_.erase(entry);
    }
    delete entry;
}

void ConnectionDeadlines::Watch()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, limits_.tick);
        if (stopping_) break;
        // At 512 open connections the default allowance drops from 10 s to 2 s, for those already
        // open as well.
        const auto allowed =
            entries_.size() >= limits_.crowded ? limits_.whenCrowded : limits_.request;
        const auto now = Clock::now();
        for (Entry* entry : entries_) {
            // The socket stays open until Close(), which waits for this lock: fd is still ours.
            if (!entry->answering && !entry->shut && now - entry->since > allowed) {
                ::shutdown(entry->fd, SHUT_RDWR);
                // The entry stays in the set until Close, so this mark stops the next ticks from
                // shutting the socket down again.
                entry->shut = true;
            }
        }
    }
}

}  // namespace ombrix::server
