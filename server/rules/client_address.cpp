/*
 * Reduces a client's numeric address to its key by parsing it as IPv6; text that fails to parse,
 * plain IPv4 included, is returned as it came.
 */
#include "server/rules/client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace ombrix::server {

std::string ClientAddressKey(std::string_view numeric)
{
    std::string text(numeric);
    // A scope ("fe80::1%eth0") does not change the network.
    if (const auto percent = text.find('%'); percent != std::string::npos) text.resize(percent);
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return std::string(numeric);
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        char v4[INET_ADDRSTRLEN] = {};
        // The IPv4 address sits in the last four of the sixteen bytes.
        inet_ntop(AF_INET, &v6.s6_addr[12], v4, sizeof(v4));
        return v4;
    }
    // Clearing the lower eight bytes gives the hosts of one network the same key: fe80::1 becomes
    // fe80::/64.
    std::memset(&v6.s6_addr[8], 0, 8);
    char network[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &v6, network, sizeof(network));
    return std::string(network) + "/64";
}

}  // namespace ombrix::server
