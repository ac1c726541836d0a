// Echo responder for network tests, run inside the far namespace with the kernel's own echo
// replies switched off. It reads echo requests on a raw socket and answers each one as its
// rule for the probed address says: after a delay, not at all, or wrongly. Replies are sent
// with a header of our own (IPPROTO_RAW), so they come from the probed address.
//
//   ombrix_echo_responder [--rule ADDRESS=ACTION[,ACTION...]]... [--log FILE] [--lifetime-ms N]
//
// The actions apply to the first, second, ... request to ADDRESS; the last one repeats.
//   N             echo reply after N milliseconds (fractions allowed: 0.2)
//   silent        no reply
//   badid:N       reply after N ms with another identifier
//   badseq:N      reply after N ms with another sequence number
//   short:N       reply after N ms cut to 8 bytes of ICMP
//   type=T:N      reply after N ms with ICMP type T
//   from=A:N      reply after N ms from address A instead of the probed one
//   dup:N         two replies, N and N + 1 milliseconds after the request
// Addresses without a rule stay silent. Requests with a wrong checksum are not answered.
// Prints "ready" once it listens. Each request is logged as
//   "DESTINATION IDENTIFIER SEQUENCE ICMPBYTES CHECKSUM(ok|bad) FILL(ok|bad)".
// Ends after the lifetime (default 60 s) or on SIGTERM.

#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t stopRequested = 0;

void OnTerm(int)
{
    stopRequested = 1;
}

struct Action
{
    bool silent = false;
    double delayMs = 0;
    bool badIdentifier = false;
    bool badSequence = false;
    bool cut = false;
    int type = 0;
    std::optional<in_addr_t> from;  // network order
    int copies = 1;
};

struct Pending
{
    Clock::time_point due;
    std::vector<std::uint8_t> datagram;  // IP header + ICMP
    in_addr_t to;
};

std::optional<Action> ParseAction(const std::string& text)
{
    Action action;
    std::string rest = text;
    if (rest == "silent") {
        action.silent = true;
        return action;
    }
    const auto colon = rest.find(':');
    if (colon != std::string::npos) {
        const std::string kind = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
        if (kind == "badid") {
            action.badIdentifier = true;
        } else if (kind == "badseq") {
            action.badSequence = true;
        } else if (kind == "short") {
            action.cut = true;
        } else if (kind == "dup") {
            action.copies = 2;
        } else if (kind.rfind("type=", 0) == 0) {
            action.type = std::atoi(kind.c_str() + 5);
        } else if (kind.rfind("from=", 0) == 0) {
            in_addr address{};
            if (::inet_pton(AF_INET, kind.c_str() + 5, &address) != 1) return std::nullopt;
            action.from = address.s_addr;
        } else {
            return std::nullopt;
        }
    }
    char* end = nullptr;
    action.delayMs = std::strtod(rest.c_str(), &end);
    if (rest.empty() || *end != '\0' || action.delayMs < 0) return std::nullopt;
    return action;
}

std::uint16_t Checksum(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += (data[i] << 8) | data[i + 1];
    if (size % 2) sum += data[size - 1] << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

bool FillIsRight(const std::uint8_t* icmp, std::size_t size)
{
    if (size != 212) return false;
    for (std::size_t i = 0; i < 200; ++i)
        if (icmp[12 + i] != 0x41 + i % 57) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::map<in_addr_t, std::vector<Action>> rules;
    std::FILE* log = nullptr;
    long lifetimeMs = 60'000;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", word.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (word == "--rule") {
            const auto equals = value.find('=');
            in_addr address{};
            if (equals == std::string::npos ||
                ::inet_pton(AF_INET, value.substr(0, equals).c_str(), &address) != 1) {
                std::fprintf(stderr, "bad rule %s\n", value.c_str());
                return 2;
            }
            std::vector<Action> actions;
            std::size_t start = equals + 1;
            while (start <= value.size()) {
                // "from=" holds no comma, so commas always separate actions.
                const std::size_t end = std::min(value.find(',', start), value.size());
                const auto action = ParseAction(value.substr(start, end - start));
                if (!action) {
                    std::fprintf(stderr, "bad action in %s\n", value.c_str());
                    return 2;
                }
                actions.push_back(*action);
                start = end + 1;
            }
            rules[address.s_addr] = actions;
        } else if (word == "--log") {
            log = std::fopen(value.c_str(), "w");
            if (!log) return 2;
        } else if (word == "--lifetime-ms") {
            lifetimeMs = std::atol(value.c_str());
        } else {
            std::fprintf(stderr, "unknown option %s\n", word.c_str());
            return 2;
        }
    }

    struct sigaction term
    {
    };
    term.sa_handler = OnTerm;
    ::sigaction(SIGTERM, &term, nullptr);
    ::sigaction(SIGINT, &term, nullptr);

    const int listener = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    const int sender = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (listener < 0 || sender < 0) {
        std::perror("socket");
        return 1;
    }
    icmp_filter filter{};
    filter.data = ~(1U << ICMP_ECHO);
    ::setsockopt(listener, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    const int bytes = 1 << 20;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
    std::printf("ready\n");
    std::fflush(stdout);

    std::map<in_addr_t, std::size_t> seen;
    std::vector<Pending> pending;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(lifetimeMs);
    while (!stopRequested && Clock::now() < end) {
        Clock::time_point wake = end;
        for (const Pending& p : pending) wake = std::min(wake, p.due);
        const auto wait = std::max(Clock::duration::zero(), wake - Clock::now());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
        const timespec limit{seconds.count(), static_cast<long>((wait - seconds).count())};
        pollfd entry{listener, POLLIN, 0};
        const int ready = ::ppoll(&entry, 1, &limit, nullptr);

        if (ready > 0 && (entry.revents & POLLIN)) {
            std::uint8_t packet[2048];
            const ssize_t got = ::recv(listener, packet, sizeof packet, MSG_DONTWAIT);
            const std::size_t header = got > 0 ? (packet[0] & 0x0F) * 4u : 0;
            if (got > 0 && static_cast<std::size_t>(got) >= header + 8 && packet[header] == 8) {
                const Clock::time_point arrived = Clock::now();
                const std::size_t icmpSize = static_cast<std::size_t>(got) - header;
                std::uint8_t* icmp = packet + header;
                in_addr_t source;
                in_addr_t destination;
                std::memcpy(&source, packet + 12, 4);
                std::memcpy(&destination, packet + 16, 4);
                const bool checksumOk = Checksum(icmp, icmpSize) == 0;
                if (log) {
                    std::uint16_t identifier;
                    std::uint16_t sequence;
                    std::memcpy(&identifier, icmp + 4, 2);
                    std::memcpy(&sequence, icmp + 6, 2);
                    char text[INET_ADDRSTRLEN] = {};
                    ::inet_ntop(AF_INET, &destination, text, sizeof text);
                    std::fprintf(log, "%s %u %u %zu %s %s\n", text, identifier, sequence, icmpSize,
                                 checksumOk ? "ok" : "bad",
                                 FillIsRight(icmp, icmpSize) ? "ok" : "bad");
                    std::fflush(log);
                }
                const auto rule = rules.find(destination);
                if (checksumOk && rule != rules.end()) {
                    const std::size_t ordinal = seen[destination]++;
                    const Action& action = rule->second[std::min(ordinal, rule->second.size() - 1)];
                    if (!action.silent) {
                        std::vector<std::uint8_t> reply(icmp, icmp + icmpSize);
                        reply[0] = static_cast<std::uint8_t>(action.type);
                        if (action.badIdentifier) reply[4] ^= 0x5A;
                        if (action.badSequence) reply[6] ^= 0x01;
                        if (action.cut) reply.resize(8);
                        reply[2] = reply[3] = 0;
                        const std::uint16_t sum = Checksum(reply.data(), reply.size());
                        reply[2] = static_cast<std::uint8_t>(sum >> 8);
                        reply[3] = static_cast<std::uint8_t>(sum & 0xFF);
                        std::vector<std::uint8_t> datagram(20, 0);
                        datagram[0] = 0x45;
                        datagram[8] = 64;  // TTL
                        datagram[9] = IPPROTO_ICMP;
                        const in_addr_t from = action.from.value_or(destination);
                        std::memcpy(&datagram[12], &from, 4);
                        std::memcpy(&datagram[16], &source, 4);
                        datagram.insert(datagram.end(), reply.begin(), reply.end());
                        for (int copy = 0; copy < action.copies; ++copy) {
                            const auto delay =
                                std::chrono::duration<double, std::milli>(action.delayMs + copy);
                            pending.push_back(
                                {arrived + std::chrono::duration_cast<Clock::duration>(delay),
                                 datagram, source});
                        }
                    }
                }
            }
        }

        const Clock::time_point now = Clock::now();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = it->to;
            ::sendto(sender, it->datagram.data(), it->datagram.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
            it = pending.erase(it);
        }
    }
    if (log) std::fclose(log);
    ::close(listener);
    ::close(sender);
    return 0;
}
