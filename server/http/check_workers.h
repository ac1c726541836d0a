#pragma once
// The bounded pool that runs account checks (their database reads and the password hash) away
// from the web service's event loops: a fixed number of threads and a bounded queue. A check
// that finds every thread busy and the queue full is refused at once instead of waiting. A few
// places (as many as there are threads, at most the queue's length) are kept for checks that go
// first: those of a client that has logged in to the account before.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ombrix::server {

class CheckWorkers
{
public:
    // workers: threads (at least 1); queue: jobs that may wait for one of them (0: none).
    CheckWorkers(unsigned workers, unsigned queue);
    ~CheckWorkers();
    CheckWorkers(const CheckWorkers&) = delete;
    CheckWorkers& operator=(const CheckWorkers&) = delete;

    // Takes a place for one job, so that the caller can get ready before it hands the job over
    // with Submit(). False when the pool is full or stopping; first: the job may take the kept
    // places too.
    bool Reserve(bool first = false);
    // Runs job on a worker; only after Reserve() returned true, once per reservation. first:
    // ahead of the jobs that wait.
    void Submit(std::function<void()> job, bool first = false);
    // Runs the jobs handed over so far, then ends the threads; Reserve() fails from now on.
    void Stop();

    // Jobs reserved, waiting or running.
    std::size_t inFlight() const;

private:
    void Work();

    const std::size_t capacity_;
    const std::size_t kept_;  // places only first jobs may take
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::size_t inFlight_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace ombrix::server
