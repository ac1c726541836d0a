/*
 * Builds echo request bytes, decodes replies and converts clock readings into ticks and round-trip
 * times. Header fields are copied in native byte order both ways, so an identifier, sequence or
 * tick echoed unchanged reads back as it was written. The fill is computed at compile time and
 * shared by the requests and the trace text.
 */
#include "core/net/icmp_echo.h"

#include <cstring>

namespace ombrix::net {
namespace {

constexpr std::size_t kFillPeriod = 57;  // 'A' (0x41) ... 'y' (0x79)

constexpr std::array<char, kEchoFillSize> MakeFill()
{
    std::array<char, kEchoFillSize> fill{};
    for (std::size_t i = 0; i < fill.size(); ++i)
        fill[i] = static_cast<char>('A' + i % kFillPeriod);
    return fill;
}

constexpr std::array<char, kEchoFillSize> kFill = MakeFill();

// Copying bytes avoids any alignment demand on the address; the caller must provide sizeof(T)
// writable bytes there.
template <typename T>
void Put(std::uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

template <typename T>
T Get(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

std::string_view EchoFill()
{
    return {kFill.data(), kFill.size()};
}

std::uint16_t EchoChecksum(std::span<const std::uint8_t> message)
{
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < message.size(); i += 2) sum += Get<std::uint16_t>(message.data() + i);
    if (i < message.size()) sum += message[i];
    // The first fold can carry again, hence the second addition: 0x2FFFF folds to 0x10001, then
    // becomes 0x10002, whose low half 0x0002 is complemented to 0xFFFD.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

EchoRequest BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                             std::uint32_t sendTick)
{
    EchoRequest request{};
    std::memcpy(request.data() + kEchoHeaderSize, kFill.data(), kFill.size());
    request[0] = kIcmpEchoRequest;
    request[1] = 0;
    Put<std::uint16_t>(&request[4], identifier);
    Put<std::uint16_t>(&request[6], sequence);
    Put<std::uint32_t>(&request[8], sendTick);
    // Must come last: the sum covers every other field and needs the checksum bytes still zero, as
    // request{} left them.
    Put<std::uint16_t>(&request[2], EchoChecksum(request));
    return request;
}

EchoReplyFields ReadEchoReply(std::span<const std::uint8_t> datagram, ReplyShape shape)
{
    EchoReplyFields fields;
    std::size_t headerLength = 0;
    if (shape == ReplyShape::WithIpHeader) {
        if (datagram.empty()) return fields;
        // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, so such a datagram
        // needs at least 32.
        headerLength = static_cast<std::size_t>(datagram[0] & 0x0F) * 4;
    }
    if (datagram.size() < headerLength + kEchoHeaderSize) return fields;
    const std::uint8_t* icmp = datagram.data() + headerLength;
    fields.tooShort = false;
    fields.type = icmp[0];
    fields.code = icmp[1];
    fields.identifier = Get<std::uint16_t>(icmp + 4);
    fields.sequence = Get<std::uint16_t>(icmp + 6);
    fields.sendTick = Get<std::uint32_t>(icmp + 8);
    return fields;
}

int RoundTripMilliseconds(std::chrono::nanoseconds elapsed)
{
    // 1.2 ms becomes 2. The limits below are applied before the cast, so the count fits an int.
    const auto rounded = std::chrono::ceil<std::chrono::milliseconds>(elapsed).count();
    if (rounded < 1) return 1;
    if (rounded > 1'000'000) return 1'000'000;
    return static_cast<int>(rounded);
}

std::uint32_t EchoTick(std::chrono::steady_clock::time_point when)
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // Keeps the low 32 bits, so the tick wraps to 0 after 2^32 ms, about 49.7 days.
    return static_cast<std::uint32_t>(ms);
}

std::string EchoRequestTrace()
{
    std::string text = "(IcmpData)\r\n";
    text += EchoFill();
    text += "\r\n";
    return text;
}

std::string_view EchoReplyTrace()
{
    return "(IcmpHeader)\r\n";
}

std::string ShortReplyTrace(std::size_t bytes)
{
    return "Reply " + std::to_string(bytes) + " bytes Too few\r\n";
}

}  // namespace ombrix::net
