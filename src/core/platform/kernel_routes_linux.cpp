/*
 * Turns the kernel's route listing into KernelRoute values. ListIpv4Routes fetches the bytes and
 * ParseIpv4RouteTable works on the text alone, so it can be run on any sample. Each line is split
 * by Fields, its hexadecimal columns go through Word and Hex, and PrefixLength and Dotted make the
 * results readable. A line whose numbers or mask do not convert is dropped, and the lines after it
 * are still read.
 */
#include "core/platform/kernel_routes.h"

#include "core/platform/regular_file.h"

#include <arpa/inet.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace ombrix::platform {
namespace {

constexpr const char* kRouteTableFile = "/proc/net/route";
constexpr std::size_t kRouteTableCap = 4 * 1024 * 1024;
constexpr unsigned kRouteGatewayFlag = 0x2;  // RTF_GATEWAY

// The whole field has to be consumed: "0003" gives 3, while "3G", "0x3", an empty field or a value
// above 32 bits gives nothing.
std::optional<std::uint32_t> Hex(std::string_view field)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
    if (field.empty() || error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

// A 32-bit word as the kernel prints it (eight digits): the address's bytes as they lie in
// memory.
std::optional<std::uint32_t> Word(std::string_view field)
{
    if (field.size() != 8) return std::nullopt;
    return Hex(field);
}

// The word is copied without swapping, since its bytes already lie in network order. On a
// little-endian machine "0100A8C0" is stored as C0 A8 00 01 and reads 192.168.0.1.
std::string Dotted(std::uint32_t word)
{
    in_addr address{};
    std::memcpy(&address, &word, sizeof word);
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &address, text, sizeof text)) return {};
    return text;
}

// The prefix length of a mask word; nothing when its bits are not ones followed by zeros.
std::optional<int> PrefixLength(std::uint32_t word)
{
    // On a little-endian machine "00FFFFFF" becomes 0xFFFFFF00 here, which gives 24.
    const std::uint32_t mask = ntohl(word);
    const int ones = std::countl_one(mask);
    // A full mask is tested first because shifting a 32-bit value by 32 is undefined.
    if (ones < 32 && (mask << ones) != 0) return std::nullopt;
    return ones;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        const std::size_t end = line.find_first_of(" \t", start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        at = end == std::string_view::npos ? line.size() : end;
    }
    return fields;
}

}  // namespace

std::vector<KernelRoute> ParseIpv4RouteTable(std::string_view text)
{
    std::vector<KernelRoute> routes;
    bool header = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (std::exchange(header, false)) continue;
        const std::vector<std::string_view> f = Fields(line);
        // The mask is the eighth column, so a shorter line cannot be indexed below.
        if (f.size() < 8) continue;
        const auto destination = Word(f[1]);
        const auto gateway = Word(f[2]);
        const auto flags = Hex(f[3]);  // printed with four digits
        const auto mask = Word(f[7]);
        if (!destination || !gateway || !flags || !mask) continue;
        const auto prefix = PrefixLength(*mask);
        if (!prefix) continue;
        KernelRoute route;
        route.interface = std::string(f[0]);
        route.destination = Dotted(*destination);
        route.prefixLength = *prefix;
        if (*flags & kRouteGatewayFlag) route.gateway = Dotted(*gateway);
        routes.push_back(std::move(route));
    }
    return routes;
}

std::vector<KernelRoute> ListIpv4Routes()
{
    // A failed read and a table without routes look the same to the caller.
    const FileBytes table = ReadRegularFile(kRouteTableFile, kRouteTableCap, OverCap::TakePrefix);
    if (!table) return {};
    return ParseIpv4RouteTable(table.bytes);
}

}  // namespace ombrix::platform
