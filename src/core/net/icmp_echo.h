#pragma once
// The echo request the probe sends and what it reads back from a reply.
//
// Request, 212 bytes, multi-byte fields in the machine's own byte order:
//   0 type 8 | 1 code 0 | 2 checksum | 4 identifier | 6 sequence | 8 send time (ms tick, 32 bits)
//   12..211 fill: byte i is 'A' + i % 57, the run "A" ... "y" repeated.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ombrix::net {

inline constexpr std::size_t kEchoHeaderSize = 12;
inline constexpr std::size_t kEchoFillSize = 200;
inline constexpr std::size_t kEchoRequestSize = kEchoHeaderSize + kEchoFillSize;
inline constexpr std::size_t kReplyBufferSize = 1024;
inline constexpr std::uint8_t kIcmpEchoRequest = 8;
inline constexpr std::uint8_t kIcmpEchoReply = 0;

using EchoRequest = std::array<std::uint8_t, kEchoRequestSize>;

// The 200 fill characters.
std::string_view EchoFill();

// The checksum of `message` as the request carries it: 16-bit words read in the machine's byte
// order summed into 32 bits (an odd last byte counts as a low-order byte), folded, the high
// half added once more, complemented. Stored in the same byte order it is the network checksum.
std::uint16_t EchoChecksum(std::span<const std::uint8_t> message);

EchoRequest BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                             std::uint32_t sendTick);

// What a datagram holds, whether it comes with its IPv4 header (raw socket) or without
// (datagram socket).
enum class ReplyShape
{
    WithIpHeader,
    IcmpOnly
};

struct EchoReplyFields
{
    bool tooShort = true;  // shorter than its IP header length plus 12 bytes
    std::uint8_t type = 0;
    std::uint8_t code = 0;
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    std::uint32_t sendTick = 0;
};

EchoReplyFields ReadEchoReply(std::span<const std::uint8_t> datagram, ReplyShape shape);

// Elapsed time in whole milliseconds, rounded up; never below 1, so that a reply faster than
// the clock can tell still counts as 1 ms.
int RoundTripMilliseconds(std::chrono::nanoseconds elapsed);

// The 32-bit millisecond tick written into a request.
std::uint32_t EchoTick(std::chrono::steady_clock::time_point when);

// Trace lines: one set per request built, one per datagram read, one per short datagram.
std::string EchoRequestTrace();
std::string_view EchoReplyTrace();
std::string ShortReplyTrace(std::size_t bytes);

}  // namespace ombrix::net
