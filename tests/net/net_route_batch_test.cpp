// A game's ranges added and removed in one rtnetlink batch, inside a namespace of the test's
// own: every range in the routing table after the add and none after the remove, and a range
// the kernel refuses reported on its own while the others go in.

#include "net_lab.h"
#include "support/temp_dir.h"

#include "core/catalogue/data_scramble.h"
#include "core/catalogue/game_table.h"
#include "core/session/route_list.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <set>
#include <sstream>

namespace ombrix::session {

void PrintTo(const RouteRefusal& r, std::ostream* out)
{
    *out << r.entry.destination << " " << r.entry.mask << ": " << r.reason;
}

namespace {

using test::NetLab;
using test::RunProgram;

const catalogue::GameList kGames = {{"G", "测试游戏", "12"}};
constexpr const char* kGame = "测试游戏";

// Range `i`: a /24 of 100.64.0.0/10, which nothing else of the lab routes.
std::string RangeDestination(int i)
{
    return "100." + std::to_string(64 + i / 256) + "." + std::to_string(i % 256) + ".0";
}

std::vector<RouteEntry> Ranges(int count)
{
    std::vector<RouteEntry> ranges;
    for (int i = 0; i < count; ++i) ranges.push_back({RangeDestination(i), "255.255.255.0"});
    return ranges;
}

std::string RouteFileOf(const std::vector<RouteEntry>& ranges)
{
    std::string plain = "12:";
    for (const RouteEntry& r : ranges) plain += r.destination + "," + r.mask + ";";
    plain.back() = '#';
    return catalogue::ScrambleWithOffset(plain);
}

class GameRoutesInANamespace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lab_ = std::make_unique<NetLab>();
        if (!lab_->problem().empty()) GTEST_SKIP() << lab_->problem();
        ASSERT_TRUE(lab_->EnterNear());
    }

    std::filesystem::path WriteRouteFile(const std::vector<RouteEntry>& ranges)
    {
        const auto file = dir_.path() / "rlist.dat";
        test::WriteFileBytes(file, RouteFileOf(ranges));
        return file;
    }

    // The near namespace's routes via the far end, as "DEST/PREFIX" texts.
    std::set<std::string> RoutesViaFar()
    {
        const auto shown = RunProgram({test::IpTool(), "-n", lab_->nearName(), "-4", "route",
                                       "show", "via", test::kFarAddress});
        std::set<std::string> routes;
        std::istringstream lines(shown.output);
        for (std::string line; std::getline(lines, line);)
            routes.insert(line.substr(0, line.find(' ')));
        return routes;
    }

    // "ombrix-cli routes --game … --gateway …" in a program folder with the game and two ranges;
    // the program folder is the working folder (env -C), as for the desktop client.
    std::vector<std::string> CliRoutes()
    {
        WriteRouteFile({{"100.64.0.0", "255.255.255.0"}, {"100.64.1.0", "255.255.255.0"}});
        test::WriteFileBytes(dir_.path() / "g.txt", std::string("G,") + kGame + ",FPS,12,");
        const std::string folder = dir_.path().string();
        EXPECT_EQ(RunProgram({"/usr/bin/env", "-C", folder, OMBRIX_CLI, "data", "encode", "glist",
                              "g.txt", "glist.dat"})
                      .exitCode,
                  0);
        return {"/usr/bin/env", "-C",  folder,      OMBRIX_CLI,       "routes",
                "--game",       kGame, "--gateway", test::kFarAddress};
    }

    static std::set<std::string> Expected(const std::vector<RouteEntry>& ranges)
    {
        std::set<std::string> routes = {"10.77.0.0/16"};  // the lab's own
        for (const RouteEntry& r : ranges) routes.insert(r.destination + "/24");
        return routes;
    }

    std::unique_ptr<NetLab> lab_;
    test::TempDir dir_;
};

TEST_F(GameRoutesInANamespace, EveryRangeIsThereAfterTheAddAndGoneAfterTheRemove)
{
    for (const int count : {1, 1000, 10000}) {
        SCOPED_TRACE(count);
        const std::vector<RouteEntry> ranges = Ranges(count);
        const auto file = WriteRouteFile(ranges);

        const auto added = AddGameRoutes(kGames, kGame, test::kFarAddress, file);
        ASSERT_TRUE(added);
        EXPECT_EQ(added->changed, ranges);
        EXPECT_TRUE(added->refused.empty());
        EXPECT_EQ(RoutesViaFar(), Expected(ranges));

        const auto removed = RemoveGameRoutes(kGames, kGame, test::kFarAddress, file);
        ASSERT_TRUE(removed);
        EXPECT_EQ(removed->changed, ranges);
        EXPECT_TRUE(removed->refused.empty());
        EXPECT_EQ(RoutesViaFar(), Expected({}));
    }
}

TEST_F(GameRoutesInANamespace, RefusedRangesAreReportedOneByOneWhileTheOthersGoIn)
{
    struct Case
    {
        const char* name;
        RouteEntry bad;            // placed in the middle of 300 good ranges
        const char* addReason;     // the bad range's reason on the add
        const char* removeReason;  // … and on the remove
    };
    const Case cases[] = {
        {"host bits beyond the prefix",
         {"100.200.0.1", "255.255.255.0"},
         "Invalid argument",
         "Invalid argument"},
        {"a range the table already holds",
         {RangeDestination(5), "255.255.255.0"},
         "File exists",
         "No such process"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RouteEntry> good = Ranges(300);
        std::vector<RouteEntry> file = good;
        file.insert(file.begin() + 150, c.bad);
        const auto path = WriteRouteFile(file);

        const auto added = AddGameRoutes(kGames, kGame, test::kFarAddress, path);
        ASSERT_TRUE(added);
        EXPECT_EQ(added->changed, good);
        ASSERT_EQ(added->refused.size(), 1u);
        EXPECT_EQ(added->refused[0], (RouteRefusal{c.bad, c.addReason}));
        EXPECT_EQ(RoutesViaFar(), Expected(good));

        const auto removed = RemoveGameRoutes(kGames, kGame, test::kFarAddress, path);
        ASSERT_TRUE(removed);
        EXPECT_EQ(removed->changed, good);
        ASSERT_EQ(removed->refused.size(), 1u);
        EXPECT_EQ(removed->refused[0], (RouteRefusal{c.bad, c.removeReason}));
        EXPECT_EQ(RoutesViaFar(), Expected({}));
    }
}

// The command line's "routes --apply" and "routes --remove" of a program folder's game.
TEST_F(GameRoutesInANamespace, CliAppliesAndRemovesTheGameRoutes)
{
    const std::vector<std::string> base = CliRoutes();
    const std::string both = R"([{"destination":"100.64.0.0","mask":"255.255.255.0"},)"
                             R"({"destination":"100.64.1.0","mask":"255.255.255.0"}])";

    auto apply = base;
    apply.push_back("--apply");
    const auto added = RunProgram(apply);
    EXPECT_EQ(added.exitCode, 0);
    EXPECT_EQ(added.output, R"({"routes":)" + both + R"(,"refused":[]})" + "\n");
    EXPECT_EQ(RoutesViaFar(), Expected(Ranges(2)));

    const auto again = RunProgram(apply);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.output.find(R"("reason":"File exists")"), std::string::npos) << again.output;

    auto remove = base;
    remove.push_back("--remove");
    const auto removed = RunProgram(remove);
    EXPECT_EQ(removed.exitCode, 0);
    EXPECT_EQ(removed.output, R"({"routes":)" + both + R"(,"refused":[]})" + "\n");
    EXPECT_EQ(RoutesViaFar(), Expected({}));
}

// Without CAP_NET_ADMIN every range is refused with the system's reason, and nothing changes.
TEST_F(GameRoutesInANamespace, CliWithoutTheRightReportsEveryRangeRefused)
{
    constexpr const char* kSetpriv = "/usr/bin/setpriv";
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
    std::vector<std::string> argv = {kSetpriv, "--inh-caps=-net_admin", "--ambient-caps=-net_admin",
                                     "--bounding-set=-net_admin", "--"};
    for (const std::string& word : CliRoutes()) argv.push_back(word);
    argv.push_back("--apply");
    const auto refused = RunProgram(argv);
    EXPECT_EQ(refused.exitCode, 1);
    const std::string reason = R"("reason":"Operation not permitted")";
    EXPECT_EQ(refused.output,
              R"({"routes":[],"refused":[{"destination":"100.64.0.0","mask":"255.255.255.0",)" +
                  reason + R"(},{"destination":"100.64.1.0","mask":"255.255.255.0",)" + reason +
                  "}]}\n");
    EXPECT_EQ(RoutesViaFar(), Expected({}));
}

}  // namespace
}  // namespace ombrix::session
