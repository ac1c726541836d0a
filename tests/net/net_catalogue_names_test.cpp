// The catalogue's measurements with lines named by host names: the names are looked up through
// a name server of the test's own (some never answer), the addresses probed against the echo
// responder of the test's far namespace.

#include "dns_responder.h"
#include "net_lab.h"
#include "resolver_files.h"

#include "core/catalogue/catalogue.h"
#include "core/catalogue/catalogue_refresh.h"
#include "core/catalogue/catalogue_remeasure.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace ombrix::catalogue {
namespace {

using test::DnsResponder;
using test::NetLab;
using test::ResolverFiles;

constexpr const char* kNameServer = "127.0.0.1";

// What each address of the catalogue must measure.
struct LineCase
{
    const char* address;
    int atLeast;  // 0: must measure 0 (not resolved)
};

const LineCase kLines[] = {
    {"quiet-1.ombrix.test", 0}, {"fast.ombrix.test", 30},   {"quiet-2.ombrix.test", 0},
    {"10.77.0.2", 10},          {"missing.ombrix.test", 0}, {"quiet-3.ombrix.test", 0},
    {"near.ombrix.test", 10},
};

const std::set<std::string> kQuietNames = {"quiet-1.ombrix.test", "quiet-2.ombrix.test",
                                           "quiet-3.ombrix.test"};

struct Measurement
{
    const char* name;
    std::function<void(std::shared_ptr<Catalogue>)> run;
};

const Measurement kMeasurements[] = {
    {"login", [](std::shared_ptr<Catalogue> catalogue) { ProbeAllThread(catalogue, {}); }},
    {"refresh", [](std::shared_ptr<Catalogue> catalogue) { RemeasureCatalogue(*catalogue, {}); }},
};

void PrintTo(const Measurement& measurement, std::ostream* out)
{
    *out << measurement.name;
}

class CatalogueWithNamedLines : public ::testing::TestWithParam<Measurement>
{
protected:
    void SetUp() override
    {
        lab_ = std::make_unique<NetLab>();
        if (!lab_->problem().empty()) GTEST_SKIP() << lab_->problem();
        ASSERT_TRUE(lab_->EnterNear());
        ASSERT_TRUE(lab_->StartResponder({"10.77.0.1=30", "10.77.0.2=10"}));
        files_ = std::make_unique<ResolverFiles>(test::ResolvConfFor(kNameServer),
                                                 "127.0.0.1 localhost\n");
        ASSERT_EQ(files_->problem(), "");
        server_ = std::make_unique<DnsResponder>(
            kNameServer, test::DnsTable{.answers = {{"fast.ombrix.test", "10.77.0.1"},
                                                    {"near.ombrix.test", "10.77.0.2"}},
                                        .silent = kQuietNames});
        ASSERT_EQ(server_->problem(), "");
    }

    // In this order: the name server's thread ends before the thread leaves the files.
    std::unique_ptr<NetLab> lab_;
    std::unique_ptr<ResolverFiles> files_;
    std::unique_ptr<DnsResponder> server_;
};

TEST_P(CatalogueWithNamedLines, NamesAreLookedUpTogetherAndTheSilentOnesMeasureZero)
{
    auto catalogue = std::make_shared<Catalogue>();
    ServerList servers;
    AddressList addresses;
    for (const LineCase& line : kLines) {
        servers.push_back({std::string("line ") + line.address, line.address, "1", "3", 77});
        addresses.push_back({line.address, 77});
    }
    catalogue->SetTables(servers, addresses);

    GetParam().run(catalogue);

    std::map<std::string, int> measured;
    for (const AddressEntry& entry : catalogue->Addresses()) measured[entry.address] = entry.rtt;
    ASSERT_EQ(measured.size(), std::size(kLines));
    for (const LineCase& line : kLines) {
        if (line.atLeast == 0) {
            EXPECT_EQ(measured[line.address], 0) << line.address;
        } else {
            EXPECT_GE(measured[line.address], line.atLeast) << line.address;
            EXPECT_LT(measured[line.address], 250) << line.address;
        }
    }
    // Every name went to the name server, all of them before any silent one was asked again:
    // one look-up for the whole catalogue, not one name after another.
    const std::vector<std::string> questions = server_->Questions();
    const std::set<std::string> asked(questions.begin(), questions.end());
    EXPECT_EQ(asked, (std::set<std::string>{"quiet-1.ombrix.test", "fast.ombrix.test",
                                            "quiet-2.ombrix.test", "missing.ombrix.test",
                                            "quiet-3.ombrix.test", "near.ombrix.test"}));
    EXPECT_TRUE(test::AllAskedBeforeAnyRepeat(questions));
}

INSTANTIATE_TEST_SUITE_P(Measurements, CatalogueWithNamedLines, ::testing::ValuesIn(kMeasurements),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ombrix::catalogue
