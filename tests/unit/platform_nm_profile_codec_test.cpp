// The entry as NetworkManager's settings dictionary and back, without a bus: the settings
// each option of the entry gives, the round trip, the secret's wiping and dictionaries that are
// not as NetworkManager would send them.

#include "core/platform/nm_profile_codec.h"

#include <gtest/gtest.h>

namespace ombrix::platform {
namespace {

constexpr std::uint32_t kSplitOptions = 0x3D001500;  // what the client dials
// Differs from the split options by this flag, which the tests below expect to turn never-default
// from true to false.
constexpr std::uint32_t kFullOptions = kSplitOptions | kRasEoRemoteDefaultGateway;

// A fixed server with the strongest encryption; a test that needs another strength overwrites
// encryptionType afterwards.
RasEntry Entry(std::uint32_t options, std::vector<RasRoute> routes = {})
{
    RasEntry entry;
    entry.options = options;
    entry.localPhoneNumber = "vpn.example";
    entry.encryptionType = kRasEtRequireMax;
    entry.routes = std::move(routes);
    return entry;
}

// The pointer leads into `settings`, so it must not be kept beyond that object's life or a change
// to it. Of repeated names the first is found, and null means there is none.
const NmSetting* Find(const NmSettings& settings, std::string_view name)
{
    for (const auto& [n, setting] : settings)
        if (n == name) return &setting;
    return nullptr;
}

// Null stands for a missing setting as well as a missing key, so one call can check for absence.
// Tests that dereference the result rely on the key being there.
const NmValue* Find(const NmSettings& settings, std::string_view name, std::string_view key)
{
    const NmSetting* setting = Find(settings, name);
    if (!setting) return nullptr;
    for (const auto& [k, value] : *setting)
        if (k == key) return &value;
    return nullptr;
}

// Missing data, or data of another type, gives an empty list, so that a comparison fails plainly
// where std::get would throw. The result is a copy: it can be taken from a temporary and stays as
// it was when the settings change later.
NmStringPairs PluginData(const NmSettings& settings)
{
    const NmValue* data = Find(settings, "vpn", "data");
    return data && std::holds_alternative<NmStringPairs>(*data) ? std::get<NmStringPairs>(*data)
                                                                : NmStringPairs{};
}

TEST(NmProfileEncode, TheClientsEntryIsAnL2tpProfileOfItsOwner)
{
    const NmSettings s = EncodeProfile(Entry(kSplitOptions, {{"61.152.0.0", 16}}),
                                       {"entry", "uuid-1", "user:gamer:", {}, nullptr});
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].first, "connection");
    EXPECT_EQ(s[1].first, "vpn");
    EXPECT_EQ(s[2].first, "ipv4");
    EXPECT_EQ(s[3].first, "ipv6");
    const NmSetting connection = {{"id", std::string("entry")},
                                  {"uuid", std::string("uuid-1")},
                                  {"type", std::string("vpn")},
                                  {"autoconnect", false},
                                  {"permissions", std::vector<std::string>{"user:gamer:"}}};
    EXPECT_EQ(s[0].second, connection);
    EXPECT_EQ(*Find(s, "vpn", "service-type"), NmValue(std::string(kNmL2tpService)));
    const NmStringPairs data = {{"gateway", "vpn.example"}, {"password-flags", "0"},
                                {"require-mppe", "yes"},    {"require-mppe-128", "yes"},
                                {"refuse-pap", "yes"},      {"refuse-eap", "yes"},
                                {"lcp-echo-interval", "5"}, {"lcp-echo-failure", "4"}};
    EXPECT_EQ(PluginData(s), data);
    EXPECT_EQ(Find(s, "vpn", "secrets"), nullptr);
    EXPECT_EQ(*Find(s, "ipv4", "method"), NmValue(std::string("auto")));
    EXPECT_EQ(*Find(s, "ipv4", "never-default"), NmValue(true));
    const std::vector<NmAttributes> routes = {
        {{"dest", std::string("61.152.0.0")}, {"prefix", std::uint32_t{16}}}};
    EXPECT_EQ(*Find(s, "ipv4", "route-data"), NmValue(routes));
    EXPECT_EQ(*Find(s, "ipv6", "method"), NmValue(std::string("ignore")));
}

TEST(NmProfileEncode, TheFullModeLeavesTheDefaultRouteToTheTunnel)
{
    const NmSettings s = EncodeProfile(Entry(kFullOptions), {"entry", "u", "", {}, nullptr});
    EXPECT_EQ(*Find(s, "ipv4", "never-default"), NmValue(false));
    // An entry without routes leaves the key out and does not write an empty list. An empty owner
    // does the same to permissions.
    EXPECT_EQ(Find(s, "ipv4", "route-data"), nullptr);
    EXPECT_EQ(Find(s, "connection", "permissions"), nullptr);  // no owner known
}

TEST(NmProfileEncode, OptionsChooseThePluginsMethods)
{
    struct Case
    {
        std::uint32_t options;
        std::uint32_t encryption;
        NmStringPairs extra;  // after gateway and password-flags
    };
    const Case cases[] = {
        {0, 0, {{"require-mppe", "no"}}},
        {kRasEoRequireEncryptedPw, 0, {{"require-mppe", "no"}, {"refuse-pap", "yes"}}},
        {kRasEoRequireDataEncryption, 0, {{"require-mppe", "yes"}}},
        {kRasEoRequireDataEncryption,
         kRasEtRequireMax,
         {{"require-mppe", "yes"}, {"require-mppe-128", "yes"}}},
        {kRasEoRequireChap,
         0,
         {{"require-mppe", "no"},
          {"refuse-pap", "yes"},
          {"refuse-eap", "yes"},
          {"refuse-mschap", "yes"},
          {"refuse-mschapv2", "yes"}}},
        {kRasEoRequireMsChap2,
         0,
         {{"require-mppe", "no"},
          {"refuse-pap", "yes"},
          {"refuse-eap", "yes"},
          {"refuse-chap", "yes"},
          {"refuse-mschap", "yes"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        RasEntry entry = Entry(c.options);
        entry.encryptionType = c.encryption;
        NmStringPairs expected = {{"gateway", "vpn.example"}, {"password-flags", "0"}};
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        expected.emplace_back("lcp-echo-interval", "5");
        expected.emplace_back("lcp-echo-failure", "4");
        EXPECT_EQ(PluginData(EncodeProfile(entry, {"entry", "u", "", {}, nullptr})), expected);
    }
}

// pppd gives a peer up after interval × failures seconds of unanswered echo requests, and the
// first request goes out up to one interval after the peer vanished: within half a minute in
// all, never so soon that a few seconds of loss end a live line.
TEST(NmProfileEncode, DeadPeerIsNoticedWithinHalfAMinute)
{
    for (const std::uint32_t options : {kSplitOptions, kFullOptions, 0u}) {
        SCOPED_TRACE(options);
        const NmStringPairs data =
            PluginData(EncodeProfile(Entry(options), {"e", "u", "", {}, nullptr}));
        int interval = 0;
        int failures = 0;
        for (const auto& [key, value] : data) {
            if (key == "lcp-echo-interval") interval = std::stoi(value);
            if (key == "lcp-echo-failure") failures = std::stoi(value);
        }
        EXPECT_GT(interval, 0);
        EXPECT_GT(failures, 1);
        EXPECT_LE(interval * failures + interval, 30);
        EXPECT_GE(interval * failures, 10);
    }
}

TEST(NmProfileEncode, TheDialAddsTheUserAndTheSecretWhichCanBeWiped)
{
    const std::string password = "pass-Wörd-7";
    NmSettings s = EncodeProfile(Entry(kSplitOptions), {"entry", "u", "", "gamer", &password});
    const NmStringPairs data = PluginData(s);
    // Stops the test before data[1] could reach past the end. The user takes the second place,
    // where password-flags stands in a profile without one.
    ASSERT_GE(data.size(), 2u);
    EXPECT_EQ(data[1], (std::pair<std::string, std::string>("user", "gamer")));
    EXPECT_EQ(*Find(s, "vpn", "secrets"), NmValue(NmStringPairs{{"password", password}}));

    WipeSecrets(s);
    // Wiping keeps the key and the length: the value becomes as many NUL bytes as the password
    // had. In UTF-8 that is 12 for its 11 characters, as the ö takes two.
    EXPECT_EQ(*Find(s, "vpn", "secrets"),
              NmValue(NmStringPairs{{"password", std::string(password.size(), '\0')}}));
    EXPECT_EQ(PluginData(s), data);  // nothing else is touched
}

TEST(NmProfileDecode, WhatIsEncodedReadsBack)
{
    const std::string password = "secret";
    // Three options and two route lists make six entries, and each is encoded twice, once with an
    // owner and no login, once with a user and a password. The view holds only name, server and
    // routes, so none of the rest may change what is read back.
    for (const std::uint32_t options : {kSplitOptions, kFullOptions, 0u}) {
        for (const auto& routes : {std::vector<RasRoute>{},
                                   std::vector<RasRoute>{{"61.152.0.0", 16}, {"10.1.2.3", 32}}}) {
            SCOPED_TRACE(options);
            const RasEntry entry = Entry(options, routes);
            const NmProfileView expected{"珀汐互联网加速器", "vpn.example", routes};
            EXPECT_EQ(DecodeProfile(
                          EncodeProfile(entry, {"珀汐互联网加速器", "u", "user:a:", {}, nullptr})),
                      expected);
            EXPECT_EQ(DecodeProfile(
                          EncodeProfile(entry, {"珀汐互联网加速器", "u", "", "gamer", &password})),
                      expected);
        }
    }
}

TEST(NmProfileDecode, DictionariesNotAsNetworkManagerSendsThem)
{
    using V = std::vector<NmAttributes>;
    struct Case
    {
        const char* what;
        NmSettings settings;
        NmProfileView expected;
    };
    // A value of the wrong type, or under the wrong setting, is passed over as if it were missing
    // and is no error. Routes differ in one point: each element of the list gives a route, and
    // attributes that are missing or mistyped leave its address empty and its prefix 0.
    const Case cases[] = {
        {"empty", {}, {}},
        {"settings without values", {{"connection", {}}, {"vpn", {}}, {"ipv4", {}}}, {}},
        {"id of another type", {{"connection", {{"id", std::uint32_t{7}}}}}, {}},
        {"id in another setting", {{"vpn", {{"id", std::string("x")}}}}, {}},
        {"data of another type",
         {{"vpn", {{"data", std::vector<std::string>{"gateway", "10.0.0.1"}}}}},
         {}},
        {"gateway among the secrets",
         {{"vpn", {{"secrets", NmStringPairs{{"gateway", "g"}}}}}},
         {}},
        {"gateway outside the data", {{"vpn", {{"gateway", std::string("g")}}}}, {}},
        {"route data of another type",
         {{"ipv4", {{"route-data", NmStringPairs{{"dest", "10.0.0.0"}}}}}},
         {}},
        {"routes under ipv6", {{"ipv6", {{"route-data", V{{{"dest", std::string("::")}}}}}}}, {}},
        {"route without attributes", {{"ipv4", {{"route-data", V{{}}}}}}, {"", "", {{"", 0}}}},
        {"route attributes of other types",
         {{"ipv4",
           {{"route-data", V{{{"dest", std::uint32_t{1}}, {"prefix", std::string("16")}}}}}}},
         {"", "", {{"", 0}}}},
        {"route with attributes besides its own",
         {{"ipv4",
           {{"route-data", V{{{"metric", std::uint32_t{5}},
                              {"dest", std::string("10.0.0.0")},
                              {"onlink", true},
                              {"prefix", std::uint32_t{8}}}}}}}},
         {"", "", {{"10.0.0.0", 8}}}},
        {"repeated keys: the last counts, routes add up",
         {{"connection", {{"id", std::string("a")}, {"id", std::string("b")}}},
          {"vpn",
           {{"data", NmStringPairs{{"gateway", "g1"}, {"gateway", "g2"}}},
            {"data", NmStringPairs{{"user", "u"}}}}},
          {"ipv4",
           {{"route-data", V{{{"dest", std::string("10.0.0.0")}, {"prefix", std::uint32_t{8}}}}},
            {"route-data",
             V{{{"dest", std::string("10.1.0.0")}, {"prefix", std::uint32_t{16}}}}}}}},
         {"b", "g2", {{"10.0.0.0", 8}, {"10.1.0.0", 16}}}},
        {"repeated settings",
         {{"connection", {{"id", std::string("a")}}}, {"connection", {{"uuid", std::string("u")}}}},
         {"a", "", {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the row with repeated keys the second data list has no gateway, and g2 from the first
        // one stands. Likewise a second connection setting without an id leaves "a" in place: only
        // a value that is present replaces an earlier one.
        EXPECT_EQ(DecodeProfile(c.settings), c.expected);
    }
}

}  // namespace
}  // namespace ombrix::platform
