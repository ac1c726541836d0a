#pragma once
// A name server of a test's own: a UDP socket on port 53 of an address in the calling thread's
// network namespace, served by a thread of the test process. It answers an A question for a
// name of its table with the table's address, stays silent for the names it is told to ignore
// (or for all names), and answers any other name with NXDOMAIN. Every question it reads is
// kept, in the order of arrival, answered or not.

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::test {

struct DnsTable
{
    std::map<std::string, std::string> answers;  // lower-case name -> dotted IPv4 address
    std::set<std::string> silent;                // lower-case names never answered
    bool silentForAll = false;                   // read every question, answer none
};

class DnsResponder
{
public:
    // Binds `address`:53 and starts serving; see problem().
    DnsResponder(const std::string& address, DnsTable table);
    ~DnsResponder();
    DnsResponder(const DnsResponder&) = delete;
    DnsResponder& operator=(const DnsResponder&) = delete;

    // Empty when the responder serves; otherwise why it could not start.
    const std::string& problem() const { return problem_; }

    // The names of the questions read so far (lower case, without a final dot), in order.
    std::vector<std::string> Questions() const;

private:
    void Serve();

    DnsTable table_;
    std::string problem_;
    int socket_ = -1;
    int stopPipe_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::vector<std::string> questions_;  // guarded by mutex_
    std::thread thread_;
};

// Whether every name's first question came before any name's repeated one: so it is when all
// names are asked at once, and not when each name waits until the one before it gives up.
bool AllAskedBeforeAnyRepeat(const std::vector<std::string>& questions);

}  // namespace ombrix::test
