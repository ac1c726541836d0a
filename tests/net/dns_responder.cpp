/*
 * Answers DNS queries over UDP from a fixed table, on one background thread. The constructor opens
 * the socket and a stop pipe before it starts the thread; Serve then parses each datagram, notes
 * the question's name, and either drops it or sends what MakeReply builds. The table is not
 * changed after construction, so only the list of questions needs the mutex. The destructor wakes
 * the thread through the pipe and joins it before closing the descriptors.
 */
#include "dns_responder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>

namespace ombrix::test {
namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kClassIn = 1;
constexpr std::uint16_t kNameError = 3;  // NXDOMAIN

std::uint16_t Read16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

void Append16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

struct Question
{
    std::string name;     // lower case, labels joined by dots
    std::size_t end = 0;  // offset after type and class
    std::uint16_t type = 0;
};

// The first question of a query; false when the datagram holds none.
bool ReadQuestion(const std::uint8_t* data, std::size_t size, Question& question)
{
    // The two bytes at offset 4 hold the number of questions.
    if (size < kHeaderSize || Read16(data + 4) == 0) return false;
    std::size_t at = kHeaderSize;
    while (at < size && data[at] != 0) {
        const std::size_t length = data[at];
        // A length above 63 is a compression pointer or invalid, and is refused. The second test
        // keeps a byte after the label, so the next length can be read. For "a.bc" the position
        // goes 12, 14, 17 and end becomes 22.
        if (length > 63 || at + 1 + length >= size) return false;
        if (!question.name.empty()) question.name += '.';
        for (std::size_t i = 0; i < length; ++i)
            question.name += static_cast<char>(std::tolower(data[at + 1 + i]));
        at += 1 + length;
    }
    // The closing zero byte, type and class take 5 bytes. This also refuses a name that ran to the
    // end of the datagram.
    if (at + 5 > size) return false;
    question.type = Read16(data + at + 1);
    question.end = at + 5;
    return true;
}

// The reply: the query's header and question, with an A record when `address` is set and
// NXDOMAIN when `known` is false.
std::vector<std::uint8_t> MakeReply(const std::uint8_t* query, const Question& question, bool known,
                                    const in_addr* address)
{
    // Copies only up to the end of the question, so additional records of the query are dropped;
    // their counts are zeroed below to match.
    std::vector<std::uint8_t> reply(query, query + question.end);
    const std::uint16_t recursionDesired = query[2] & 0x01;
    reply[2] = static_cast<std::uint8_t>(0x80 | 0x04 | recursionDesired);   // QR, AA, RD
    reply[3] = static_cast<std::uint8_t>(0x80 | (known ? 0 : kNameError));  // RA, rcode
    reply[4] = 0;
    reply[5] = 1;  // one question
    reply[6] = 0;
    reply[7] = address ? 1 : 0;
    std::fill(reply.begin() + 8, reply.begin() + kHeaderSize, std::uint8_t{0});
    if (address) {
        // Gives 0xC00C, a pointer to offset 12, where the copied question's name starts.
        Append16(reply, 0xC000 | kHeaderSize);  // the question's name
        Append16(reply, kTypeA);
        Append16(reply, kClassIn);
        // Upper half of the 32-bit TTL; the next line adds the lower half.
        Append16(reply, 0);
        Append16(reply, 60);  // TTL
        Append16(reply, 4);
        // s_addr is already in network order, so its bytes are copied as they lie.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address->s_addr);
        reply.insert(reply.end(), bytes, bytes + 4);
    }
    return reply;
}

}  // namespace

// On failure problem_ is set and no thread starts; the destructor still closes what was opened.
DnsResponder::DnsResponder(const std::string& address, DnsTable table) : table_(std::move(table))
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(53);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        problem_ = "not an IPv4 address: " + address;
        return;
    }
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        problem_ = "cannot listen on " + address + ":53: " + std::strerror(errno);
        return;
    }
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        problem_ = "no pipe";
        return;
    }
    thread_ = std::thread([this] { Serve(); });
}

DnsResponder::~DnsResponder()
{
    if (thread_.joinable()) {
        const char stop = 's';
        while (::write(stopPipe_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (const int fd : {socket_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0) ::close(fd);
}

std::vector<std::string> DnsResponder::Questions() const
{
    std::lock_guard lock(mutex_);
    return questions_;
}

void DnsResponder::Serve()
{
    // Ends when the destructor writes to the stop pipe.
    for (;;) {
        pollfd waits[2] = {{socket_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the socket, so waiting queries cannot delay the stop.
        if (waits[1].revents) return;
        std::uint8_t query[512];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got = ::recvfrom(socket_, query, sizeof query, 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromSize);
        Question question;
        if (got <= 0 || !ReadQuestion(query, static_cast<std::size_t>(got), question)) continue;
        {
            std::lock_guard lock(mutex_);
            // Noted before the silence check, so unanswered questions count too.
            questions_.push_back(question.name);
        }
        if (table_.silentForAll || table_.silent.count(question.name)) continue;

        const auto entry = table_.answers.find(question.name);
        in_addr address{};
        const bool known = entry != table_.answers.end();
        // A known name asked for another type, such as AAAA, gets an empty answer without error;
        // NXDOMAIN would deny the name itself.
        const bool withAddress = known && question.type == kTypeA &&
                                 ::inet_pton(AF_INET, entry->second.c_str(), &address) == 1;
        const std::vector<std::uint8_t> reply =
            MakeReply(query, question, known, withAddress ? &address : nullptr);
        ::sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                 fromSize);
    }
}

// For a, b, a, b the result is true. For a, a, b it is false, as b is new after a came again. An
// empty list gives true.
bool AllAskedBeforeAnyRepeat(const std::vector<std::string>& questions)
{
    std::set<std::string> asked;
    bool repeated = false;
    for (const std::string& name : questions) {
        const bool first = asked.insert(name).second;
        if (first && repeated) return false;
        if (!first) repeated = true;
    }
    return true;
}

}  // namespace ombrix::test
