#include "core/platform/host_lookup.h"

#include "core/platform/shared_library.h"

#include <ares.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace ombrix::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The longest text that can be a DNS name (with a final dot).
constexpr std::size_t kNameCapacity = 254;
// Each name server is asked twice, the second time after twice the wait; with one server both
// waits together are the time limit. The deadline ends whatever is still open in any case.
constexpr int kTries = 2;

// c-ares is loaded with the first name that must be asked (numbers never need it), not with the
// program: the client's windows show without it.
struct CaresLibrary
{
    decltype(&::ares_library_init) libraryInit = nullptr;
    decltype(&::ares_init_options) initOptions = nullptr;
    decltype(&::ares_destroy) destroy = nullptr;
    decltype(&::ares_gethostbyname) getHostByName = nullptr;
    decltype(&::ares_timeout) timeout = nullptr;
    decltype(&::ares_process_fd) processFd = nullptr;
};

std::optional<CaresLibrary> LoadCaresLibrary()
{
    std::optional<CaresLibrary> library = LoadFunctionTable<CaresLibrary>(
        "libcares.so.2", [](CaresLibrary& l, SymbolResolver& symbol) {
            symbol("ares_library_init", l.libraryInit);
            symbol("ares_init_options", l.initOptions);
            symbol("ares_destroy", l.destroy);
            symbol("ares_gethostbyname", l.getHostByName);
            symbol("ares_timeout", l.timeout);
            symbol("ares_process_fd", l.processFd);
        });
    // Once per process and never undone: several lookups may run at once.
    if (library && library->libraryInit(ARES_LIB_INIT_ALL) != ARES_SUCCESS) library.reset();
    return library;
}

// The loaded library, or nullptr when it cannot be loaded; loaded once, safe from any thread.
const CaresLibrary* Cares()
{
    static const std::optional<CaresLibrary> library = LoadCaresLibrary();
    return library ? &*library : nullptr;
}

// The library where a channel already exists, which Cares() has loaded.
const CaresLibrary& LoadedCares()
{
    return *Cares();
}

// inet_aton's forms, read whole: the C library's resolver takes them as numbers too.
std::optional<Ipv4Address> NumericAddress(const std::string& text)
{
    const bool numberCharacters =
        !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'x' || c == 'X';
        });
    in_addr parsed{};
    if (!numberCharacters || ::inet_aton(text.c_str(), &parsed) == 0) return std::nullopt;
    return Ipv4Address{ntohl(parsed.s_addr)};
}

bool Askable(const std::string& name)
{
    return !name.empty() && name.size() <= kNameCapacity &&
           !std::memchr(name.data(), '\0', name.size());
}

// One distinct name in flight.
struct PendingName
{
    struct Batch* batch = nullptr;
    std::optional<HostLookup> result;
};

struct Batch
{
    std::size_t open = 0;
    std::map<ares_socket_t, short> sockets;  // what c-ares waits for on each of its sockets
};

HostLookup FromAnswer(int status, const hostent* host)
{
    switch (status) {
        case ARES_SUCCESS:
            if (host && host->h_addrtype == AF_INET && host->h_length == 4 && host->h_addr_list &&
                host->h_addr_list[0]) {
                in_addr first{};
                std::memcpy(&first, host->h_addr_list[0], sizeof first);
                return Ipv4Address{ntohl(first.s_addr)};
            }
            return common::Unexpected(HostLookupFailure::NotFound);
        case ARES_ENOTFOUND:
        case ARES_ENODATA:
            return common::Unexpected(HostLookupFailure::NotFound);
        case ARES_ETIMEOUT:
        case ARES_EDESTRUCTION:  // still open at the deadline, when the channel closes
            return common::Unexpected(HostLookupFailure::TimedOut);
        default:
            return common::Unexpected(HostLookupFailure::Failed);
    }
}

void OnAnswer(void* arg, int status, int /*timeouts*/, hostent* host)
{
    auto* pending = static_cast<PendingName*>(arg);
    if (pending->result) return;
    pending->result = FromAnswer(status, host);
    --pending->batch->open;
}

void OnSocketState(void* data, ares_socket_t socket, int readable, int writable)
{
    auto& sockets = static_cast<Batch*>(data)->sockets;
    const short events = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
    if (events)
        sockets[socket] = events;
    else
        sockets.erase(socket);
}

struct ChannelDeleter
{
    void operator()(ares_channeldata* channel) const { LoadedCares().destroy(channel); }
};
using Channel = std::unique_ptr<ares_channeldata, ChannelDeleter>;

Channel OpenChannel(Batch& batch, std::chrono::milliseconds timeLimit)
{
    const CaresLibrary* cares = Cares();
    if (!cares) return nullptr;
    ares_options options{};
    // The first wait is a third of the limit: it and the doubled second one fill it.
    options.timeout =
        static_cast<int>(std::max<long long>(1, timeLimit.count() / (2 * kTries - 1)));
    options.tries = kTries;
    char lookups[] = "fb";  // the hosts file, then the name servers, as "hosts: files dns"
    options.lookups = lookups;
    options.sock_state_cb = OnSocketState;
    options.sock_state_cb_data = &batch;
    ares_channel channel = nullptr;
    const int mask =
        ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS | ARES_OPT_SOCK_STATE_CB;
    if (cares->initOptions(&channel, &options, mask) != ARES_SUCCESS) return nullptr;
    return Channel(channel);
}

// Runs the channel until every name has its answer or the deadline has passed. False when
// waiting itself failed.
bool RunUntil(ares_channel channel, Batch& batch, Clock::time_point deadline)
{
    const CaresLibrary& cares = LoadedCares();
    std::vector<pollfd> waits;
    while (batch.open > 0) {
        const auto now = Clock::now();
        if (now >= deadline) return true;
        const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - now).count();
        timeval longest{static_cast<time_t>(left / 1000000),
                        static_cast<suseconds_t>(left % 1000000)};
        timeval next{};
        const timeval* wait = cares.timeout(channel, &longest, &next);
        const int waitMs = static_cast<int>((wait->tv_sec * 1000000 + wait->tv_usec + 999) / 1000);

        waits.clear();
        for (const auto& [socket, events] : batch.sockets) waits.push_back({socket, events, 0});
        const int ready = ::poll(waits.data(), waits.size(), waitMs);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) {
            cares.processFd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // its time-outs
            continue;
        }
        for (const pollfd& entry : waits) {
            if (!entry.revents) continue;
            const bool readable = entry.revents & (POLLIN | POLLERR | POLLHUP);
            const bool writable = entry.revents & POLLOUT;
            cares.processFd(channel, readable ? entry.fd : ARES_SOCKET_BAD,
                            writable ? entry.fd : ARES_SOCKET_BAD);
        }
    }
    return true;
}

// Looks up distinct, askable names; one result each.
std::vector<HostLookup> LookUpNames(const std::vector<std::string>& names,
                                    std::chrono::milliseconds timeLimit)
{
    const auto deadline = Clock::now() + timeLimit;
    Batch batch;
    std::vector<PendingName> pending(names.size());
    Channel channel = OpenChannel(batch, timeLimit);
    if (channel) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            pending[i].batch = &batch;
            ++batch.open;
            LoadedCares().getHostByName(channel.get(), names[i].c_str(), AF_INET, OnAnswer,
                                        &pending[i]);
        }
        const bool waited = RunUntil(channel.get(), batch, deadline);
        for (PendingName& name : pending)
            if (!name.result && !waited)
                name.result = common::Unexpected(HostLookupFailure::Failed);
        channel.reset();  // the names still open end as timed out
    }
    std::vector<HostLookup> results;
    results.reserve(names.size());
    for (const PendingName& name : pending)
        results.push_back(
            name.result.value_or(HostLookup(common::Unexpected(HostLookupFailure::Failed))));
    return results;
}

}  // namespace

std::vector<HostLookup> LookUpHosts(const std::vector<std::string>& hosts,
                                    std::chrono::milliseconds timeLimit)
{
    std::vector<std::optional<HostLookup>> known(hosts.size());
    std::vector<std::string> names;
    std::map<std::string, std::size_t> nameIndex;
    std::vector<std::size_t> nameOf(hosts.size(), 0);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        if (const auto address = NumericAddress(hosts[i])) {
            known[i] = *address;
        } else if (!Askable(hosts[i])) {
            known[i] = common::Unexpected(HostLookupFailure::Failed);
        } else {
            const auto [entry, added] = nameIndex.emplace(hosts[i], names.size());
            if (added) names.push_back(hosts[i]);
            nameOf[i] = entry->second;
        }
    }
    const std::vector<HostLookup> answers =
        names.empty() ? std::vector<HostLookup>{} : LookUpNames(names, timeLimit);

    std::vector<HostLookup> results;
    results.reserve(hosts.size());
    for (std::size_t i = 0; i < hosts.size(); ++i)
        results.push_back(known[i] ? *known[i] : answers[nameOf[i]]);
    return results;
}

std::optional<Ipv4Address> LookupIpv4(const std::string& host)
{
    const HostLookup result = LookUpHosts({host}).front();
    if (!result) return std::nullopt;
    return *result;
}

}  // namespace ombrix::platform
