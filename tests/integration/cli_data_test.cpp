// The data file tools of ombrix-cli: plain text in, scrambled file out, and back, for every kind.

#include "support/child_process.h"
#include "support/hex_bytes.h"
#include "support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// Runs the real ombrix-cli as a child process in a fresh temporary folder and judges it by exit
// code, standard output, standard error and the files it leaves. The encoding tests turn text into
// a data file and back, or compare the file with bytes worked out by hand. The command tests put
// glist.dat and rlist.dat into that folder, where games and routes find them without being given a
// path. The refusal tests set a hostile file in place of a data file and run the program under a
// time limit.
const std::string kCli = OMBRIX_CLI_EXE;

class CliData : public ::testing::Test
{
protected:
    test::ProgramResult Cli(const std::vector<std::string>& args)
    {
        return test::RunProgram(kCli, args, "", dir.path().string());
    }
    // The same, ended after a bound by timeout(1) (exit 124) should it wait on its input.
    test::ProgramResult BoundedCli(std::vector<std::string> args)
    {
        // timeout takes its own options first, then the seconds, then the command, so these go in
        // front of the caller's arguments. KILL cannot be caught or ignored, so a program that
        // hangs cannot put off its end.
        args.insert(args.begin(), {"--signal=KILL", "60", kCli});
        return test::RunProgram(kTimeout, args, "", dir.path().string());
    }
    test::TempDir dir;
    static constexpr const char* kTimeout = "/usr/bin/timeout";
};

// Data files that are no regular files, or far larger than any data file, as the test makes
// them at `path`: the reader must refuse each without waiting on it or reading it whole.
enum class Hostile
{
    Fifo,
    LinkToDevZero,
    Folder,
    SparseGigabyte,
    DanglingLink
};

void MakeHostile(Hostile kind, const std::filesystem::path& path)
{
    // Clears what the previous round left, since mkfifo and create_symlink fail on a name in use.
    // remove_all removes a link itself and not its target, so /dev/zero is not touched, and a
    // missing path is no error.
    std::filesystem::remove_all(path);
    switch (kind) {
        case Hostile::Fifo:
            // A plain blocking open of a FIFO for reading waits until some process opens it for
            // writing, and no test here does. The ASSERT leaves only this helper, not the calling
            // test.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Hostile::LinkToDevZero:
            // Reading /dev/zero never reaches an end although it reports a size of 0, so a check
            // of the size alone would let it through.
            std::filesystem::create_symlink("/dev/zero", path);
            break;
        case Hostile::Folder:
            // On Linux a folder can be opened for reading; only the read itself fails.
            std::filesystem::create_directory(path);
            break;
        case Hostile::SparseGigabyte: {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            // The file is 1 << 30 = 1,073,741,824 bytes long but takes up almost no disk space. It
            // is a regular file, so only its size can give it away. EXPECT lets the close below
            // run even when this fails.
            EXPECT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
            ::close(fd);
            break;
        }
        case Hostile::DanglingLink:
            // For in.dat the target is in.dat.nowhere, which nothing creates: the link exists, but
            // opening through it fails.
            std::filesystem::create_symlink(path.string() + ".nowhere", path);
            break;
    }
}

const std::pair<Hostile, const char*> kHostileFiles[] = {
    {Hostile::Fifo, "FIFO"},
    {Hostile::LinkToDevZero, "link to /dev/zero"},
    {Hostile::Folder, "folder"},
    {Hostile::SparseGigabyte, "1 GB sparse file"},
    {Hostile::DanglingLink, "dangling link"},
};

TEST_F(CliData, EveryKindRoundTripsExactly)
{
    const std::pair<const char*, std::string> cases[] = {
        {"seti", "电信上海一区-127.0.0.2-1,2-3,19-30;香港-10.0.0.1-1-19-250;"},
        {"glist", "LOL,英雄联盟,MOBA,1,WOW,魔兽世界,MMO,10,"},
        {"rlist",
         "12:61.152.0.0,255.255.0.0;222.73.64.0,255.255.192.0#13:203.0.113.0,255.255.255.0#"},
        {"user", "魔兽世界;英雄联盟;#127.0.0.2;电信上海一区;"},
    };
    for (const auto& [kind, plain] : cases) {
        SCOPED_TRACE(kind);
        test::WriteFileBytes(dir.path() / "plain.txt", plain);
        const auto encoded =
            Cli({"data", "encode", kind, dir.File("plain.txt"), dir.File("out.dat")});
        ASSERT_EQ(encoded.exit_code, 0) << encoded.err;
        const std::string stored = test::ReadFileBytes(dir.path() / "out.dat");
        // An encoder and decoder that merely copied would pass the round trip, so the stored bytes
        // must differ from the text.
        EXPECT_NE(stored, plain);
        const auto decoded = Cli({"data", "decode", kind, dir.File("out.dat")});
        ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
        EXPECT_EQ(decoded.out, plain);
    }
    // out.dat still holds the last round's file, so exit code 2 comes from the unknown kind and
    // not from a missing file. A known kind with a missing file ends with 1.
    EXPECT_EQ(Cli({"data", "decode", "nope", dir.File("out.dat")}).exit_code, 2);
    EXPECT_EQ(Cli({"data", "decode", "seti", dir.File("missing.dat")}).exit_code, 1);
}

// The files as they ship and lie on disk, written out by hand: seti.dat and rlist.dat raise every
// byte of the GBK text by 0x1F, glist.dat and user.dat exclusive-or it with 0xA7.
TEST_F(CliData, EveryKindMatchesFilesWrittenOutByHand)
{
    struct Case
    {
        const char* kind;
        std::string plain;
        const char* hex;
    };
    // Spaces in the hex part the fields. Sums wrap within a byte: 电 is B5 E7 in GBK, and E7 + 1F =
    // 106 is kept as 06, giving d406. Exclusive-or can yield a zero byte: 魔 is C4 A7, and A7 with
    // A7 gives 00, hence 6300, so encoded data must be handled by its length and not as a
    // zero-ended string.
    const Case cases[] = {
        {"seti", "电信一区-127.0.0.2-1,2-3,19-30;",
         "d406efe4f1dae617 4c 5051564d4f4d4f4d51 4c 504b51 4c 524b5058 4c 524f 5a"},
        {"rlist", "13:203.0.113.0,255.255.255.0#",
         "5052 59 514f524d4f4d5050524d4f 4b 5154544d5154544d5154544d4f 42"},
        {"glist", "WOW,魔兽世界,MMO,10,", "f0e8f0 8b 63006d796d671a40 8b eaeae8 8b 9697 8b"},
        {"user", "B;A;C;#10.0.0.1;L;", "e59c e69c e49c 84 96978997899789969c eb9c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        test::WriteFileBytes(dir.path() / "plain.txt", c.plain);
        ASSERT_EQ(
            Cli({"data", "encode", c.kind, dir.File("plain.txt"), dir.File("out.dat")}).exit_code,
            0);
        EXPECT_EQ(test::ReadFileBytes(dir.path() / "out.dat"), test::HexBytes(c.hex));
        // Decoding starts from the handwritten bytes and not from out.dat, so two mistakes that
        // cancel each other in a round trip still show.
        test::WriteFileBytes(dir.path() / "in.dat", test::HexBytes(c.hex));
        const auto decoded = Cli({"data", "decode", c.kind, dir.File("in.dat")});
        ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
        EXPECT_EQ(decoded.out, c.plain);
    }
}

TEST_F(CliData, GamesAndRoutesReadTheEncodedFiles)
{
    // Each game takes four fields, the second its name and the fourth its route key: CS反恐精英1.6 has
    // 12 and 英雄联盟 has 13.
    test::WriteFileBytes(dir.path() / "g.txt", "CS,CS反恐精英1.6,FPS,12,LOL,英雄联盟,MOBA,13,");
    test::WriteFileBytes(dir.path() / "r.txt",
                         "12:61.152.0.0,255.255.0.0;bad,255.0.0.0;222.73.64.0,255.255.192.0#"
                         "13:203.0.113.0,255.255.255.0#");
    ASSERT_EQ(Cli({"data", "encode", "glist", dir.File("g.txt"), dir.File("glist.dat")}).exit_code,
              0);
    ASSERT_EQ(Cli({"data", "encode", "rlist", dir.File("r.txt"), dir.File("rlist.dat")}).exit_code,
              0);

    auto games = nlohmann::json::parse(Cli({"games"}).out);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[1]["name"], "英雄联盟");
    EXPECT_EQ(games[1]["route_key"], "13");
    // Lower-case cs finds CS, and the one matching record is listed twice. Two plain strings in
    // braces build a JSON array here; for an object each element would have to be a pair.
    EXPECT_EQ(nlohmann::json::parse(Cli({"games", "--search", "cs"}).out),
              nlohmann::json({"CS反恐精英1.6", "CS反恐精英1.6"}));

    const auto routes = nlohmann::json::parse(Cli({"routes", "--game", "CS反恐精英1.6"}).out);
    EXPECT_EQ(routes, nlohmann::json::parse(R"([{"destination":"61.152.0.0","mask":"255.255.0.0"},
                                                {"destination":"222.73.64.0","mask":"255.255.192.0"}])"));
    EXPECT_EQ(Cli({"routes", "--game", "CS反恐精英1.6", "--apply"}).exit_code, 2);

    std::filesystem::remove(dir.path() / "glist.dat");
    const auto missing = Cli({"games"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("程序文件G加载错误请重新下载程序！"), std::string::npos);
}

TEST_F(CliData, DecodeRefusesInputsThatAreNoRegularFileOrTooLarge)
{
    // Without timeout, a reader that waited on the FIFO would hang the whole test run.
    if (::access(kTimeout, X_OK) != 0) GTEST_SKIP() << "needs " << kTimeout << " (coreutils)";
    for (const auto& [kind, name] : kHostileFiles) {
        SCOPED_TRACE(name);
        MakeHostile(kind, dir.path() / "in.dat");
        const auto decoded = BoundedCli({"data", "decode", "rlist", dir.File("in.dat")});
        // Exit code 1 with the message shows a refusal by the program itself; a run ended by
        // timeout does not give 1.
        EXPECT_EQ(decoded.exit_code, 1) << decoded.err;
        EXPECT_NE(decoded.err.find("cannot read"), std::string::npos) << decoded.err;
        EXPECT_TRUE(decoded.out.empty());
    }
}

// Whatever is wrong with rlist.dat, "routes" says so in the file's message and fails.
TEST_F(CliData, RoutesFailWhenTheRouteFileCannotBeRead)
{
    if (::access(kTimeout, X_OK) != 0) GTEST_SKIP() << "needs " << kTimeout << " (coreutils)";
    test::WriteFileBytes(dir.path() / "g.txt", "CS,CS反恐精英1.6,FPS,12,");
    // The game file must be a good one, or the failure could come from it and not from rlist.dat.
    ASSERT_EQ(Cli({"data", "encode", "glist", dir.File("g.txt"), dir.File("glist.dat")}).exit_code,
              0);
    for (const auto& [kind, name] : kHostileFiles) {
        SCOPED_TRACE(name);
        MakeHostile(kind, dir.path() / "rlist.dat");
        const auto routes = BoundedCli({"routes", "--game", "CS反恐精英1.6"});
        EXPECT_EQ(routes.exit_code, 1) << routes.err;
        EXPECT_NE(routes.err.find("程序文件2加载错误请重新下载程序！"), std::string::npos)
            << routes.err;
    }
}

// The game file too is refused when it is no regular file, and never waited on.
TEST_F(CliData, GamesFailWhenTheGameFileIsNoRegularFile)
{
    if (::access(kTimeout, X_OK) != 0) GTEST_SKIP() << "needs " << kTimeout << " (coreutils)";
    for (Hostile kind : {Hostile::Fifo, Hostile::LinkToDevZero, Hostile::Folder}) {
        MakeHostile(kind, dir.path() / "glist.dat");
        const auto games = BoundedCli({"games"});
        EXPECT_EQ(games.exit_code, 1) << games.err;
        // The letter G marks the game file; a bad rlist.dat gives the same sentence with a 2 in
        // that place.
        EXPECT_NE(games.err.find("程序文件G加载错误请重新下载程序！"), std::string::npos);
    }
}

}  // namespace
}  // namespace ombrix
