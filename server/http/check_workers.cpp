/*
 * Runs jobs on a fixed set of threads, with a limit on the jobs in flight. Reserve counts a job
 * before it exists, Submit queues it, and Work lowers the count once it has run, so the count
 * covers reserved, waiting and running jobs alike.
 */
#include "server/http/check_workers.h"

#include <algorithm>

namespace ombrix::server {

// With 4 workers and a queue of 64, capacity is 68 and 4 places are kept: ordinary jobs are
// refused from 64 in flight, first jobs from 68.
CheckWorkers::CheckWorkers(unsigned workers, unsigned queue)
    : capacity_(static_cast<std::size_t>(workers < 1 ? 1 : workers) + queue),
      kept_(std::min<std::size_t>(workers < 1 ? 1 : workers, queue))
{
    for (unsigned i = 0; i < (workers < 1 ? 1 : workers); ++i) {
        threads_.emplace_back([this] { Work(); });
    }
}

CheckWorkers::~CheckWorkers()
{
    Stop();
}

bool CheckWorkers::Reserve(bool first)
{
    std::lock_guard lock(mutex_);
    if (stopping_ || inFlight_ >= (first ? capacity_ : capacity_ - kept_)) return false;
    ++inFlight_;
    return true;
}

void CheckWorkers::Submit(std::function<void()> job, bool first)
{
    {
        std::lock_guard lock(mutex_);
        if (first) {
            jobs_.push_front(std::move(job));
        } else {
            jobs_.push_back(std::move(job));
        }
    }
    wake_.notify_one();
}

void CheckWorkers::Stop()
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

std::size_t CheckWorkers::inFlight() const
{
    std::lock_guard lock(mutex_);
    return inFlight_;
}

void CheckWorkers::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // A stopping pool still runs what was reserved: each job answers a waiting request.
        wake_.wait(lock, [this] { return !jobs_.empty() || (stopping_ && inFlight_ == 0); });
        if (jobs_.empty()) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
        --inFlight_;
        // The idle workers are waiting for this last job to finish; without the wake-up, Stop
        // would hang in join.
        if (stopping_ && inFlight_ == 0) wake_.notify_all();
    }
}

}  // namespace ombrix::server
