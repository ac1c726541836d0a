/*
 * Checks the ICMP echo message from both ends: the bytes of a built request and the fields read
 * back from a reply, along with the checksum, the rounding of round-trip times, the trace texts
 * and the sequence counter. Expected bytes come from a hex dump and from a second checksum
 * routine, so a mistake in the code under test is not repeated in the expectation. The dump also
 * supplies the fill bytes of the hand-written replies. Tests whose expected bytes depend on the
 * machine's byte order skip themselves on big-endian machines.
 */
#include "core/net/echo_sequence.h"
#include "core/net/icmp_echo.h"
#include "support/hex_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ombrix::net {
namespace {

// Copies the bytes instead of casting the pointer, because a field inside a byte array need not be
// aligned for T. The value comes out in the machine's own byte order, and the caller must make
// sure that sizeof(T) bytes are there.
template <typename T>
T ReadNative(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// RFC 1071 over big-endian words, written independently of the probe's own routine.
std::uint16_t NetworkChecksum(const std::vector<std::uint8_t>& bytes)
{
    // 32 bits leave ample room for the carries: the 106 words of a 212-byte request add up to at
    // most 106 * 65535 = 6,946,710.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint32_t high = bytes[i];
        // An odd last byte is the high half of its word, with zero as the low half.
        const std::uint32_t low = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        sum += (high << 8) | low;
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

TEST(EchoRequest, HasTheFixedLayout)
{
    const EchoRequest request = BuildEchoRequest(0x1234, 0xBEEF, 0xA1B2C3D4);
    ASSERT_EQ(request.size(), 212u);
    EXPECT_EQ(request[0], 8);
    EXPECT_EQ(request[1], 0);
    EXPECT_EQ(ReadNative<std::uint16_t>(&request[4]), 0x1234);
    EXPECT_EQ(ReadNative<std::uint16_t>(&request[6]), 0xBEEF);
    EXPECT_EQ(ReadNative<std::uint32_t>(&request[8]), 0xA1B2C3D4u);
    // The fill runs through 57 characters, 0x41 'A' to 0x79 'y', and starts again. 200 bytes are
    // three full runs and 29 more, so the last byte is 0x41 + 28 = 0x5D.
    for (std::size_t i = 0; i < 200; ++i)
        ASSERT_EQ(request[12 + i], 0x41 + i % 57) << "fill byte " << i;
    EXPECT_EQ(request[12], 'A');
    EXPECT_EQ(request[12 + 56], 'y');
    EXPECT_EQ(request[12 + 57], 'A');
    EXPECT_EQ(EchoFill().size(), 200u);
    EXPECT_EQ(EchoFill().substr(0, 3), "ABC");
}

TEST(EchoRequest, FieldsAreInTheMachinesByteOrder)
{
    const EchoRequest request = BuildEchoRequest(0x0102, 0x0304, 0x05060708);
    const std::uint16_t probe = 1;
    const bool little = *reinterpret_cast<const std::uint8_t*>(&probe) == 1;
    if (!little) GTEST_SKIP() << "written for little-endian machines";
    EXPECT_EQ(request[4], 0x02);
    EXPECT_EQ(request[5], 0x01);
    EXPECT_EQ(request[6], 0x04);
    EXPECT_EQ(request[7], 0x03);
    EXPECT_EQ(request[8], 0x08);
    EXPECT_EQ(request[11], 0x05);
}

TEST(EchoRequest, ChecksumIsTheNetworkChecksum)
{
    // The rows cover all fields zero, all fields at their maximum, and ordinary values between
    // them.
    const struct
    {
        std::uint16_t identifier, sequence;
        std::uint32_t tick;
    } cases[] = {{0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFFFFFF}, {4242, 7, 123456789}, {1, 65535, 1}};
    for (const auto& c : cases) {
        const EchoRequest request = BuildEchoRequest(c.identifier, c.sequence, c.tick);
        std::vector<std::uint8_t> zeroed(request.begin(), request.end());
        // The checksum is defined over the message with its own field set to zero, so the two
        // bytes are cleared before the sum is taken again.
        zeroed[2] = zeroed[3] = 0;
        const std::uint16_t expected = NetworkChecksum(zeroed);
        // The high byte comes first here. The checksum is compared in network order on every
        // machine, while identifier, sequence and tick are in the machine's order.
        EXPECT_EQ(request[2], expected >> 8) << c.sequence;
        EXPECT_EQ(request[3], expected & 0xFF) << c.sequence;
        // A correct checksum makes the whole message sum to zero.
        EXPECT_EQ(EchoChecksum(request), 0) << c.sequence;
    }
}

TEST(EchoChecksum, OddLastByteCountsAsLowOrderByte)
{
    const std::uint8_t one[] = {0x05};
    const std::uint16_t probe = 1;
    const bool little = *reinterpret_cast<const std::uint8_t*>(&probe) == 1;
    if (!little) GTEST_SKIP() << "written for little-endian machines";
    // The cast is needed because ~ works on an int and would give 0xFFFFFFFA; cut to 16 bits it is
    // 0xFFFA.
    EXPECT_EQ(EchoChecksum(one), static_cast<std::uint16_t>(~0x0005));
    const std::uint8_t three[] = {0xFF, 0xFF, 0x01};
    // 0xFFFF + 0x0001 = 0x10000, folded to 0x0001, complemented.
    EXPECT_EQ(EchoChecksum(three), 0xFFFE);
}

// Looks at the byte of a 16-bit 1 that lies at the lowest address: it is 1 on a little-endian
// machine and 0 on a big-endian one.
bool LittleEndian()
{
    const std::uint16_t probe = 1;
    return *reinterpret_cast<const std::uint8_t*>(&probe) == 1;
}

// A request for identifier 0x1234, sequence 0xAA97 and send time 0xDEADBEEF, byte for byte as
// it goes on the wire (little-endian fields). Its words sum to 0x25FFFF: the first fold gives
// 0x10024, which carries once more, so the checksum DA FF needs the second fold.
constexpr const char* kEchoRequestHex =
    "0800daff341297aaefbeadde4142434445464748494a4b4c4d4e4f5051525354"
    "55565758595a5b5c5d5e5f606162636465666768696a6b6c6d6e6f7071727374"
    "75767778794142434445464748494a4b4c4d4e4f505152535455565758595a5b"
    "5c5d5e5f606162636465666768696a6b6c6d6e6f707172737475767778794142"
    "434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f606162"
    "636465666768696a6b6c6d6e6f70717273747576777879414243444546474849"
    "4a4b4c4d4e4f505152535455565758595a5b5c5d";

TEST(EchoRequest, IsExactlyTheBytesWrittenOutByHand)
{
    if (!LittleEndian()) GTEST_SKIP() << "written for little-endian machines";
    const std::vector<std::uint8_t> expected = test::HexOctets(kEchoRequestHex);
    ASSERT_EQ(expected.size(), 212u);
    const EchoRequest request = BuildEchoRequest(0x1234, 0xAA97, 0xDEADBEEF);
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin(), request.end()), expected);
}

TEST(ReadEchoReply, ReadsADatagramWrittenOutByHand)
{
    if (!LittleEndian()) GTEST_SKIP() << "written for little-endian machines";
    struct Case
    {
        const char* name;
        std::string hex;
    };
    // The IPv4 header as the kernel hands it over (20 bytes, or 24 with an option), then the
    // echo reply: type 0, code 0, checksum, identifier 0x1234, sequence 0xAA97, the send time.
    const std::string echoed = std::string("0000e2ff341297aaefbeadde") + (kEchoRequestHex + 24);
    // In the echoed text, + 24 skips 24 hex digits, the 12 bytes before the fill, so the reply has
    // its own header and the request's 200 fill bytes. Its type is 8 lower than the request's, so
    // its checksum is higher by the same amount: DA + 08 = E2. The low digit of the first IP byte
    // counts 4-byte units, 5 for 20 bytes and 6 for 24. The total lengths agree: 0xE8 = 20 + 212,
    // 0xEC = 24 + 212 and 0x20 = 20 + 12.
    const Case cases[] = {
        {"plain header", "4500 00e8 0001 0000 4001 0000 7f000001 7f000001" + echoed},
        {"header with an option",
         "4600 00ec 0001 0000 4001 0000 7f000001 7f000001 01010100" + echoed},
        {"header and the 12 bytes only",
         "4500 0020 0001 0000 4001 0000 7f000001 7f000001 0000e2ff341297aaefbeadde"},
    };
    for (const Case& c : cases) {
        const EchoReplyFields fields =
            ReadEchoReply(test::HexOctets(c.hex), ReplyShape::WithIpHeader);
        EXPECT_FALSE(fields.tooShort) << c.name;
        EXPECT_EQ(fields.type, 0) << c.name;
        EXPECT_EQ(fields.identifier, 0x1234) << c.name;
        EXPECT_EQ(fields.sequence, 0xAA97) << c.name;
        EXPECT_EQ(fields.sendTick, 0xDEADBEEFu) << c.name;
    }
    // One byte short of the header and the 12 bytes.
    EXPECT_TRUE(ReadEchoReply(test::HexOctets("4500 001f 0001 0000 4001 0000 7f000001 7f000001"
                                              "0000e2ff341297aaefbead"),
                              ReplyShape::WithIpHeader)
                    .tooShort);
}

TEST(EchoChecksum, EachFoldIsTaken)
{
    if (!LittleEndian()) GTEST_SKIP() << "written for little-endian machines";
    struct Case
    {
        const char* hex;  // 16-bit words in little-endian order
        std::uint16_t checksum;
    };
    const Case cases[] = {
        {"0100", 0xFFFE},                 // 0x0001: no carry
        {"ffff 0100", 0xFFFE},            // 0x10000: the first fold gives 0x0001
        {"ffff ffff ffff", 0x0000},       // 0x2FFFD: the first fold gives 0xFFFF
        {"ffff ffff 0100", 0xFFFE},       // 0x1FFFF: 0x10000 after the first fold, 0x0001 after
        {"ffff ffff ffff 0200", 0xFFFD},  // 0x2FFFF: 0x10001, then 0x0002
        {"ffff ffff ffff ffff 0300", 0xFFFC},  // 0x3FFFF: 0x10002, then 0x0003
    };
    for (const Case& c : cases)
        EXPECT_EQ(EchoChecksum(test::HexOctets(c.hex)), c.checksum) << c.hex;
}

// Builds a reply datagram with the given lengths; an IP header length of 0 leaves a bare ICMP
// message. The header length has to be a multiple of 4 and at most 60, because it is stored as a
// count of 4-byte units in four bits: 20 gives 0x45, 60 gives 0x4F.
std::vector<std::uint8_t> Reply(std::size_t ipHeaderLength, std::size_t icmpLength)
{
    std::vector<std::uint8_t> bytes(ipHeaderLength + icmpLength, 0);
    if (ipHeaderLength) bytes[0] = static_cast<std::uint8_t>(0x40 | (ipHeaderLength / 4));
    // Below 12 bytes the copy would run past the end of the vector, so a shorter message stays all
    // zero. That is enough for the length tests.
    if (icmpLength >= 12) {
        const EchoRequest request = BuildEchoRequest(77, 99, 5000);
        std::memcpy(bytes.data() + ipHeaderLength, request.data(), 12);
        // Only the type is changed. The checksum remains that of the request, so these tests do
        // not rely on a matching one.
        bytes[ipHeaderLength] = 0;  // echo reply
    }
    return bytes;
}

TEST(ReadEchoReply, TakesTheHeaderBehindTheIpHeader)
{
    // 20 bytes is the shortest IPv4 header and 60 the longest; 24 has one option word.
    for (const std::size_t ipHeader : {std::size_t{20}, std::size_t{24}, std::size_t{60}}) {
        const auto bytes = Reply(ipHeader, 212);
        const EchoReplyFields fields = ReadEchoReply(bytes, ReplyShape::WithIpHeader);
        EXPECT_FALSE(fields.tooShort) << ipHeader;
        EXPECT_EQ(fields.type, 0);
        EXPECT_EQ(fields.identifier, 77);
        EXPECT_EQ(fields.sequence, 99);
        EXPECT_EQ(fields.sendTick, 5000u);
    }
    const auto icmpOnly = Reply(0, 212);
    const EchoReplyFields fields = ReadEchoReply(icmpOnly, ReplyShape::IcmpOnly);
    EXPECT_FALSE(fields.tooShort);
    EXPECT_EQ(fields.sequence, 99);
}

TEST(ReadEchoReply, ShorterThanHeaderPlusTwelveIsTooShort)
{
    EXPECT_TRUE(ReadEchoReply(Reply(20, 11), ReplyShape::WithIpHeader).tooShort);
    EXPECT_FALSE(ReadEchoReply(Reply(20, 12), ReplyShape::WithIpHeader).tooShort);
    // 24 + 11 = 35 bytes would be enough behind a 20-byte header, so this case shows that the
    // limit moves with the length given in the first byte.
    EXPECT_TRUE(ReadEchoReply(Reply(24, 11), ReplyShape::WithIpHeader).tooShort);
    // With no bytes at all there is not even a header length to read, and the answer must still be
    // "too short".
    EXPECT_TRUE(ReadEchoReply({}, ReplyShape::WithIpHeader).tooShort);
    EXPECT_TRUE(ReadEchoReply(Reply(0, 11), ReplyShape::IcmpOnly).tooShort);
    EXPECT_FALSE(ReadEchoReply(Reply(0, 12), ReplyShape::IcmpOnly).tooShort);
}

TEST(RoundTripMilliseconds, RoundsUpAndNeverGivesZero)
{
    using std::chrono::microseconds;
    using std::chrono::nanoseconds;
    // Part of a millisecond counts as a whole one: 1001 us gives 2, and 249,001 us gives 250. Zero
    // is raised to 1, so a reply that took no measurable time still has a positive value.
    const std::pair<nanoseconds, int> cases[] = {
        {nanoseconds(0), 1},
        {nanoseconds(1), 1},
        {microseconds(300), 1},
        {microseconds(1000), 1},
        {microseconds(1001), 2},
        {microseconds(29'400), 30},
        {microseconds(248'500), 249},
        {microseconds(249'000), 249},
        {microseconds(249'001), 250},
        {microseconds(250'000), 250},
        {microseconds(400'000), 400},
        // Times past 1000 s are held at 1,000,000 ms.
        {std::chrono::seconds(999), 999'000},
        {std::chrono::seconds(1000), 1'000'000},
        {std::chrono::seconds(1000) + nanoseconds(1), 1'000'000},
        {std::chrono::hours(2), 1'000'000},
    };
    for (const auto& [elapsed, ms] : cases) EXPECT_EQ(RoundTripMilliseconds(elapsed), ms);
}

TEST(EchoTrace, TextsOfRequestsAndReplies)
{
    EXPECT_EQ(EchoRequestTrace(), "(IcmpData)\r\n" + std::string(EchoFill()) + "\r\n");
    EXPECT_EQ(EchoReplyTrace(), "(IcmpHeader)\r\n");
    EXPECT_EQ(ShortReplyTrace(28), "Reply 28 bytes Too few\r\n");
}

TEST(EchoSequence, ConsecutiveAndWrapsToZero)
{
    // The counter is shared by its callers, so a test that expects certain numbers sets it first.
    // The value set is the next one handed out, and 65535 is followed by 0.
    SetNextEchoSequence(65534);
    EXPECT_EQ(TakeEchoSequence(), 65534);
    EXPECT_EQ(TakeEchoSequence(), 65535);
    EXPECT_EQ(TakeEchoSequence(), 0);
    EXPECT_EQ(TakeEchoSequence(), 1);
}

}  // namespace
}  // namespace ombrix::net
