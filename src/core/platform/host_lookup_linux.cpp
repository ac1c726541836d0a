/*
 * Resolves one host text to its first IPv4 address through getaddrinfo, and reads the text as a
 * dotted address itself when that gives none.
 */
#include "core/platform/host_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace ombrix::platform {

std::optional<Ipv4Address> LookupIpv4(const std::string& host)
{
    // c_str() is read up to the first NUL, so a text with one inside would be looked up under a
    // shortened name.
    if (host.empty() || std::memchr(host.data(), '\0', host.size())) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_RAW;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0 && list) {
        std::optional<Ipv4Address> first;
        for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
            if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
            sockaddr_in address{};
            std::memcpy(&address, entry->ai_addr, sizeof address);
            first = Ipv4Address{ntohl(address.sin_addr.s_addr)};
            break;
        }
        ::freeaddrinfo(list);
        if (first) return first;
    }
    in_addr parsed{};
    if (::inet_pton(AF_INET, host.c_str(), &parsed) == 1) return Ipv4Address{ntohl(parsed.s_addr)};
    return std::nullopt;
}

}  // namespace ombrix::platform
