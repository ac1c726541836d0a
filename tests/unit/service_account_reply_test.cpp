#include "core/service/account_reply.h"

#include "core/text/text_codec.h"
#include "support/hex_bytes.h"

#include <gtest/gtest.h>

namespace ombrix::service {
namespace {

TEST(AccountReply, DecodesTheDocumentedExample)
{
    const AccountReply r = DecodeAccountReply("00000012012-12-31#x35#0#3#2#VIP#");
    EXPECT_EQ(r.status, AccountStatus::Accepted);
    EXPECT_EQ(r.validity, "2012-12-31");
    EXPECT_EQ(r.balance, "35元");
    EXPECT_EQ(r.alreadyOnline, 0);
    EXPECT_EQ(r.serviceTier, 3);
    EXPECT_EQ(r.lineGroup, 2);
    EXPECT_EQ(r.serviceName, "VIP");
    EXPECT_EQ(r.updateFlag, 0);
    EXPECT_EQ(r.expiredFlag, 1);
}

TEST(AccountReply, StatusDecidesBeforeAnythingElse)
{
    const std::pair<std::string, AccountStatus> cases[] = {
        {"00001", AccountStatus::WrongCredentials},
        {"000010002012#x#0#3#2#VIP#", AccountStatus::WrongCredentials},
        {"00002", AccountStatus::Rejected},
        {"0000x00", AccountStatus::Rejected},
        {"0000", AccountStatus::Rejected},  // too short to hold a status
        {"", AccountStatus::Rejected},
        {"000000", AccountStatus::Accepted},
    };
    for (const auto& [body, status] : cases)
        EXPECT_EQ(DecodeAccountReply(body).status, status) << body;
}

TEST(AccountReply, FieldsAndFlags)
{
    struct Case
    {
        std::string body;
        std::string validity;
        std::string balance;
        int online, tier, group;
        std::string service;
        int update, expired;
    };
    const Case cases[] = {
        // No service: tier and group -1 whatever the fifth field says.
        {"0000010-#Y0.00#1#-1#7#Whatever#", "-", "0.00元", 1, -1, -1, "未开通任何服务", 1, 0},
        {"00000002099-12-31#Y88.00#0#19#1#Game#", "2099-12-31", "88.00元", 0, 19, 1, "Game", 0, 0},
        // Tier and group keep three characters; the scan still goes on to the "#".
        {"0000000d#Yb#0#12345#6789#S#", "d", "b元", 0, 123, 678, "S", 0, 0},
        // Letters in the number fields read as 0; the online flag is 1 unless "0".
        {"0000000d#Yb#x#ab#cd#S#", "d", "b元", 1, 0, 0, "S", 0, 0},
        // Runs of "#" after the fifth count as one separator.
        {"0000000d#Yb#0#3#2###Name#tail", "d", "b元", 0, 3, 2, "Name", 0, 0},
        // Nothing after the group: no service name.
        {"0000000d#Yb#0#3#2#", "d", "b元", 0, 3, 2, "", 0, 0},
        // Fewer than five "#": fields run to the end of the body.
        {"0000000d#Yb#0#3", "d", "b元", 0, 3, 0, "", 0, 0},
        {"0000000", "", "元", 1, 0, 0, "", 0, 0},
        // Bytes above 127 are taken one character each.
        {"0000000\xB0\xFF#Y\xA5#0#3#2#VIP#", "\xC2\xB0\xC3\xBF", "\xC2\xA5元", 0, 3, 2, "VIP", 0,
         0},
    };
    for (const Case& c : cases) {
        const AccountReply r = DecodeAccountReply(c.body);
        SCOPED_TRACE(c.body);
        EXPECT_EQ(r.status, AccountStatus::Accepted);
        EXPECT_EQ(r.validity, c.validity);
        EXPECT_EQ(r.balance, c.balance);
        EXPECT_EQ(r.alreadyOnline, c.online);
        EXPECT_EQ(r.serviceTier, c.tier);
        EXPECT_EQ(r.lineGroup, c.group);
        EXPECT_EQ(r.serviceName, c.service);
        EXPECT_EQ(r.updateFlag, c.update);
        EXPECT_EQ(r.expiredFlag, c.expired);
    }
}

TEST(AccountReply, ValidityWithoutHashEndsAtPosition199)
{
    // Positions 7..199 hold the validity; 200 is skipped; the balance starts at 201.
    std::string body = "0000000" + std::string(193, 'v') + "s" + "35#0#3#2#VIP#";
    ASSERT_EQ(body[200], 's');
    const AccountReply r = DecodeAccountReply(body);
    EXPECT_EQ(r.validity, std::string(193, 'v'));
    EXPECT_EQ(r.balance, "35元");
    EXPECT_EQ(r.serviceTier, 3);
    EXPECT_EQ(r.lineGroup, 2);

    // The balance scan stops after position 299; the online flag is the next character.
    std::string longBalance = "0000000d#Y" + std::string(290, '9') + "0#7#2#N#";
    const AccountReply b = DecodeAccountReply(longBalance);
    EXPECT_EQ(b.balance, std::string(290, '9') + "元");
    EXPECT_EQ(b.alreadyOnline, 0);
    EXPECT_EQ(b.serviceTier, 7);
}

TEST(AccountReply, ServiceNameComesFromTheCodePageWithoutByteOrderMark)
{
    const std::string gbk = platform::Utf8ToAnsi("游戏加速包");
    const AccountReply r = DecodeAccountReply(
        "\xEF\xBB\xBF"
        "0000000x#Yb#0#19#1#" +
        gbk + "#");
    // The mark counts as three bytes for the positions: the status is then "0" at 4 anyway.
    EXPECT_EQ(r.serviceName, "游戏加速包");

    const AccountReply plain = DecodeAccountReply("0000000x#Yb#0#19#1#" + gbk + "#");
    EXPECT_EQ(plain.serviceName, "游戏加速包");
    EXPECT_EQ(plain.serviceTier, 19);
}

// Replies as the service sends them, written out by hand; the service name is in GBK
// (游戏加速包 is d3ce cfb7 bcd3 cbd9 b0fc).
TEST(AccountReply, DecodesRepliesWrittenOutByHand)
{
    struct Case
    {
        std::string hex;
        int update, expired, online;
    };
    const Case cases[] = {
        {"30303030 30 30 30 323039392d31322d3331 2359 38382e3030 23 30 23 3139 23 31 23"
         "d3cecfb7bcd3cbd9b0fc 23",
         0, 0, 0},
        {"30303030 30 31 31 323039392d31322d3331 2359 38382e3030 23 31 23 3139 23 31 23"
         "d3cecfb7bcd3cbd9b0fc 23",
         1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        const AccountReply r = DecodeAccountReply(test::HexBytes(c.hex));
        EXPECT_EQ(r.status, AccountStatus::Accepted);
        EXPECT_EQ(r.validity, "2099-12-31");
        EXPECT_EQ(r.balance, "88.00元");
        EXPECT_EQ(r.serviceName, "游戏加速包");
        EXPECT_EQ(r.serviceTier, 19);
        EXPECT_EQ(r.lineGroup, 1);
        EXPECT_EQ(r.updateFlag, c.update);
        EXPECT_EQ(r.expiredFlag, c.expired);
        EXPECT_EQ(r.alreadyOnline, c.online);
    }
}

// An offer names its version in the field after the service name; without the update flag
// that field is not read, and it is never taken for the service name.
TEST(AccountReply, OfferedVersionStandsAfterTheServiceName)
{
    struct Case
    {
        std::string body;
        std::string offered;
        std::string service;
    };
    const std::string tail = "2099-12-31#Y88.00#0#19#1#";
    const Case cases[] = {
        {"0000010" + tail + "Game#5.5.0.2#", "5.5.0.2", "Game"},
        {"0000010" + tail + "Game#5.6", "5.6", "Game"},
        {"0000000" + tail + "Game#5.5.0.2#", "", "Game"},
        {"0000010" + tail + "Game#", "", "Game"},
        {"0000010" + tail + "Game", "", "Game"},
        // An empty service name stays empty; the version is not read as the name.
        {"0000010" + tail + "#5.5.0.2#", "5.5.0.2", ""},
        {"0000010" + tail + "##", "", ""},
        // No service: the offer still counts.
        {"00000102099-12-31#Y0.00#0#-1#-1##5.5.0.2#", "5.5.0.2", "未开通任何服务"},
        // Longer than a release version may be: no offer that could be taken.
        {"0000010" + tail + "Game#" + std::string(63, '5') + "#", std::string(63, '5'), "Game"},
        {"0000010" + tail + "Game#" + std::string(64, '5') + "#", "", "Game"},
        {"0000010" + tail + "Game#5.5" + std::string(1, '\0') + "1#", "", "Game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const AccountReply r = DecodeAccountReply(c.body);
        EXPECT_EQ(r.status, AccountStatus::Accepted);
        EXPECT_EQ(r.offeredVersion, c.offered);
        EXPECT_EQ(r.serviceName, c.service);
        EXPECT_EQ(r.lineGroup, c.body.find("#-1#-1#") == std::string::npos ? 1 : -1);
    }
}

TEST(AccountReply, NothingBeyondTheReplyCapacityIsRead)
{
    std::string body = "0000000d#Yb#0#3#2#" + std::string(5000, 'n');
    const AccountReply r = DecodeAccountReply(body);
    EXPECT_EQ(r.serviceName, std::string(4095 - 18, 'n'));  // the wide copy holds 4095
}

}  // namespace
}  // namespace ombrix::service
