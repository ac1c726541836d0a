// LookUpHosts against a name server of the test's own: a responder in the test's network
// namespace, named by the resolv.conf of a mount namespace of the test's own, beside a hosts
// file of its own.

#include "dns_responder.h"
#include "net_lab.h"
#include "resolver_files.h"

#include "core/platform/host_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::platform {
namespace {

using test::DnsResponder;
using test::DnsTable;
using test::NetLab;
using test::ResolverFiles;

// Loopback of the near namespace, not of the machine; the lab brings that interface up, and the
// responder listens there.
constexpr const char* kNameServer = "127.0.0.1";
constexpr const char* kHostsFile = "127.0.0.1 localhost\n10.77.9.9 listed.ombrix.test\n";

// Turns an address or a failure into one text, so that the tests can compare both kinds of outcome
// with a plain string.
std::string Describe(const HostLookup& result)
{
    if (result) return Ipv4Text(*result);
    switch (result.error()) {
        case HostLookupFailure::NotFound:
            return "not found";
        case HostLookupFailure::TimedOut:
            return "timed out";
        case HostLookupFailure::Failed:
            return "failed";
    }
    return "?";
}

// Drops repeats and order: a name that times out may be asked more than once, and the tests here
// compare which names were asked.
std::set<std::string> Distinct(const std::vector<std::string>& names)
{
    return {names.begin(), names.end()};
}

class LookUpHostsInNamespace : public ::testing::Test
{
protected:
    // The network namespace comes first, then the resolver files. The name server is left to each
    // test, because its table differs from one to the next.
    void SetUp() override
    {
        lab_ = std::make_unique<NetLab>();
        if (!lab_->problem().empty()) GTEST_SKIP() << lab_->problem();
        ASSERT_TRUE(lab_->EnterNear());
        files_ = std::make_unique<ResolverFiles>(test::ResolvConfFor(kNameServer), kHostsFile);
        ASSERT_EQ(files_->problem(), "");
    }

    // ASSERT_EQ returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void StartNameServer(DnsTable table)
    {
        server_ = std::make_unique<DnsResponder>(kNameServer, std::move(table));
        ASSERT_EQ(server_->problem(), "");
    }

    // In this order: the name server's thread ends before the thread leaves the files.
    std::unique_ptr<NetLab> lab_;
    std::unique_ptr<ResolverFiles> files_;
    std::unique_ptr<DnsResponder> server_;
};

TEST_F(LookUpHostsInNamespace, SilentNameServerEndsEveryNameTimedOut)
{
    ASSERT_NO_FATAL_FAILURE(StartNameServer({.silentForAll = true}));
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) names.push_back("line-" + std::to_string(i) + ".ombrix.test");

    const std::vector<HostLookup> results = LookUpHosts(names);

    ASSERT_EQ(results.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(Describe(results[i]), "timed out") << names[i];
    // Every name was asked, all of them before any was asked again.
    const std::vector<std::string> questions = server_->Questions();
    // Compared as sets, since the timed-out names may appear several times among the questions.
    EXPECT_EQ(Distinct(questions), Distinct(names));
    EXPECT_TRUE(test::AllAskedBeforeAnyRepeat(questions));
}

struct NameCase
{
    // A std::string rather than a literal pointer, because one row builds its text of 300
    // characters at run time.
    std::string text;
    const char* result;  // as Describe gives it
    bool asked;          // reaches the name server
};

const NameCase kNames[] = {
    {"fast.ombrix.test", "10.77.0.1", true},
    {"Other.Ombrix.Test", "10.77.0.2", true},  // names are compared without case
    {"missing.ombrix.test", "not found", true},
    {"quiet.ombrix.test", "timed out", true},
    {"listed.ombrix.test", "10.77.9.9", false},  // from the hosts file
    {"localhost", "127.0.0.1", false},
    {"10.77.0.3", "10.77.0.3", false},
    {"10.1", "10.0.0.1", false},  // inet_aton's short form
    {"0x0a4d0001", "10.77.0.1", false},
    {"10.77.0.256", "not found", true},  // looks numeric, is not: a name
    {"", "failed", false},
    {std::string(300, 'a'), "failed", false},  // longer than any DNS name
};

TEST_F(LookUpHostsInNamespace, EachTextGetsItsAddressOrWhyNot)
{
    ASSERT_NO_FATAL_FAILURE(StartNameServer(
        {.answers = {{"fast.ombrix.test", "10.77.0.1"}, {"other.ombrix.test", "10.77.0.2"}},
         .silent = {"quiet.ombrix.test"}}));
    std::vector<std::string> texts;
    std::set<std::string> asked;
    for (const NameCase& name : kNames) {
        texts.push_back(name.text);
        if (name.asked) {
            // The questions are expected in lower case, so "Other.Ombrix.Test" goes into the set
            // as "other.ombrix.test".
            std::string lower = name.text;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            asked.insert(lower);
        }
    }
    texts.push_back("fast.ombrix.test");  // the same name twice is asked once

    const std::vector<HostLookup> results = LookUpHosts(texts);

    ASSERT_EQ(results.size(), texts.size());
    // Runs over the table, not the results, which hold one more entry for the repeated name
    // checked below.
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        EXPECT_EQ(Describe(results[i]), kNames[i].result) << "\"" << kNames[i].text << "\"";
    EXPECT_EQ(Describe(results.back()), "10.77.0.1");
    const std::vector<std::string> questions = server_->Questions();
    EXPECT_EQ(Distinct(questions), asked);
    // The silent name is left out because it may be asked again after a wait; an answered or
    // missing name must be asked exactly once, even when the list holds it twice.
    for (const std::string& name : questions)
        if (name != "quiet.ombrix.test")
            EXPECT_EQ(std::count(questions.begin(), questions.end(), name), 1) << name;
}

TEST_F(LookUpHostsInNamespace, NumericAddressesNeverReachTheNameServer)
{
    // With a server that answers nothing, a numeric text sent to it by mistake would time out as
    // well as show up in the questions.
    ASSERT_NO_FATAL_FAILURE(StartNameServer({.silentForAll = true}));
    const std::vector<HostLookup> results =
        LookUpHosts({"10.77.0.3", "192.168.77.2", "10.1", "0x0a4d0001", "127.0.0.1"});
    std::vector<std::string> described;
    for (const HostLookup& result : results) described.push_back(Describe(result));
    EXPECT_EQ(described, (std::vector<std::string>{"10.77.0.3", "192.168.77.2", "10.0.0.1",
                                                   "10.77.0.1", "127.0.0.1"}));
    EXPECT_TRUE(server_->Questions().empty());
}

// LookupIpv4 folds the failures into nullopt: a missing name, a timeout and an empty text look
// alike to its caller.
TEST_F(LookUpHostsInNamespace, LookupIpv4GivesTheAddressOrNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartNameServer(
        {.answers = {{"fast.ombrix.test", "10.77.0.1"}}, .silent = {"quiet.ombrix.test"}}));
    EXPECT_EQ(LookupIpv4("fast.ombrix.test"), MakeIpv4(10, 77, 0, 1));
    EXPECT_EQ(LookupIpv4("10.77.0.3"), MakeIpv4(10, 77, 0, 3));
    EXPECT_EQ(LookupIpv4("missing.ombrix.test"), std::nullopt);
    EXPECT_EQ(LookupIpv4("quiet.ombrix.test"), std::nullopt);
    EXPECT_EQ(LookupIpv4(""), std::nullopt);
}

// Threads inherit the namespaces of the thread that starts them, so these workers see the test's
// network and resolver files. The list mixes an answer, a timeout, a missing name and a numeric
// address, so results that crossed between concurrent calls would show.
TEST_F(LookUpHostsInNamespace, ListsLookedUpFromSeveralThreadsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartNameServer(
        {.answers = {{"fast.ombrix.test", "10.77.0.1"}}, .silent = {"quiet.ombrix.test"}}));
    const std::vector<std::string> texts = {"fast.ombrix.test", "quiet.ombrix.test",
                                            "missing.ombrix.test", "10.77.0.3"};
    // Sized before the threads start, so the references they hold stay valid, and each thread
    // writes to its own list without a lock.
    std::vector<std::vector<std::string>> described(3);
    std::vector<std::thread> threads;
    for (auto& list : described)
        threads.emplace_back([&texts, &list] {
            for (const HostLookup& result : LookUpHosts(texts)) list.push_back(Describe(result));
        });
    // The lists may be read only once every writer has ended.
    for (auto& thread : threads) thread.join();
    for (const auto& list : described)
        EXPECT_EQ(list,
                  (std::vector<std::string>{"10.77.0.1", "timed out", "not found", "10.77.0.3"}));
}

}  // namespace
}  // namespace ombrix::platform
