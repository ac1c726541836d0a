// The program update against a service on 127.0.0.1: what is stored, what is trusted, and that a
// trusted updater really runs (the demonstration updater, which leaves a line in a marker file).
// The client is version 5.5.0.1 and the service offers 5.5.0.2, unless a case says otherwise.

#include "core/common/app_paths.h"
#include "core/common/release_statement.h"
#include "core/common/trace.h"
#include "core/service/build_settings.h"
#include "core/service/download_updater.h"
#include "server/rules/signing_key.h"
#include "support/local_http_server.h"
#include "support/process_settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace ombrix::service {
namespace {

namespace fs = std::filesystem;
using common::FailureCode;
using std::chrono::milliseconds;

const std::string kDemoUpdater = OMBRIX_DEMO_UPDATER_EXE;
constexpr const char* kOwnVersion = "5.5.0.1";
constexpr const char* kOffered = "5.5.0.2";

// Adds zero bytes up to size, but would cut a longer input. SetUp checks that demo is shorter than
// kUpdaterCapacity, so the calls here do lengthen it.
std::string Padded(std::string bytes, std::size_t size)
{
    bytes.resize(size, '\0');
    return bytes;
}

// Flips one bit of the middle byte and keeps the length, so a size check alone could not notice
// the change. The input must not be empty; SetUp makes sure of that for demo.
std::string Tampered(std::string bytes)
{
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    return bytes;
}

std::string Upper(std::string text)
{
    // toupper is undefined for a negative char, hence the step through unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class RecordingSink final : public common::TraceSink
{
public:
    void Write(std::string_view text) override
    {
        std::lock_guard lock(mutex_);
        text_ += text;
    }
    std::string Take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(text_, {});
    }

private:
    std::mutex mutex_;
    std::string text_;
};

// What a release statement says of an updater, as the publisher signs it; each field may be
// set wrong on purpose.
struct Release
{
    std::string version = kOffered;
    std::string product = std::string(common::kReleaseProduct);
    std::optional<std::uint64_t> size;  // the file's own when unset
};

// An updater the service serves and what setting.ini trusts: its bytes, their signature
// (nothing: none is served), the digest and the signer's key file named in the settings.
struct Offer
{
    const char* name;
    std::string body;
    std::optional<std::string> signature;
    std::string digest;
    std::string signer;
};

class UpdaterDownloadTest : public ::testing::Test
{
protected:
    // The program folder and the build settings go back as they were after each test.
    test::ScopedProcessSettings settings_;

    // The two key pairs are made once and shared by the tests of the suite. A failed generation
    // leaves an empty string, which SetUp reports for signingKey.
    static void SetUpTestSuite()
    {
        signingKey = server::NewSigningKey().value_or("");
        otherKey = server::NewSigningKey().value_or("");
    }

    void SetUp() override
    {
        ASSERT_FALSE(signingKey.empty());
        demo = test::ReadFileBytes(kDemoUpdater);
        ASSERT_FALSE(demo.empty());
        ASSERT_LT(demo.size(), kUpdaterCapacity);
        common::SetAppFolder(app.folder());
        app.Write("signer.pem", server::PublicKeyOf(signingKey).value_or(""));
        app.Write("other.pem", server::PublicKeyOf(otherKey).value_or(""));
        SetOwnVersion(kOwnVersion);

        server.server().Get("/newip/update.exe",
                            [this](const httplib::Request&, httplib::Response& res) {
                                std::lock_guard lock(mutex);
                                res.status = updaterStatus;
                                res.set_content(updater, "application/octet-stream");
                            });
        server.server().Get("/newip/update.exe.sig",
                            [this](const httplib::Request&, httplib::Response& res) {
                                std::lock_guard lock(mutex);
                                if (onSignature) onSignature();
                                if (!signature) {
                                    res.status = 404;
                                    res.set_content("no signature\n", "text/plain");
                                    return;
                                }
                                res.set_content(*signature, "application/octet-stream");
                            });
        ASSERT_TRUE(server.Start());
    }

    // Sets the answers for the downloads that follow. Without a sig the signature path answers
    // 404; status applies to the program's path alone, so an error page can still come with a
    // valid signature.
    void Serve(std::string body, std::optional<std::string> sig, int status = 200)
    {
        std::lock_guard lock(mutex);
        updater = std::move(body);
        signature = std::move(sig);
        updaterStatus = status;
    }

    // Starts from the defaults on each call, so no digest or signer of an earlier case carries
    // over. An empty digest or signer stands for one that is not configured; without serviceBase
    // the local server is used.
    void Configure(std::string digest, std::string signer,
                   std::optional<std::string> serviceBase = std::nullopt)
    {
        BuildSettings settings = DefaultBuildSettings();
        settings.serviceBase = serviceBase.value_or(server.Url("/newip/"));
        settings.updateDigest = std::move(digest);
        settings.updateSigner = std::move(signer);
        ApplyBuildSettings(settings);
    }

    // The offer served (with the service's `status`) and trusted as it says.
    void Put(const Offer& offer, int status = 200)
    {
        Serve(offer.body, offer.signature, status);
        Configure(offer.digest, offer.signer);
    }

    // The client's "version" in its setting.ini; empty: none.
    void SetOwnVersion(const std::string& version)
    {
        app.Write("setting.ini", version.empty() ? std::string("[Information]\r\n")
                                                 : "[Information]\r\nversion=" + version + "\r\n");
    }

    common::Status Download(std::string_view offered = kOffered)
    {
        return DownloadUpdater(offered, [this](milliseconds pause) { waits.push_back(pause); });
    }

    // The release statement (update.exe.sig) of the bytes as the release, signed with the key.
    static std::string Statement(const std::string& bytes, const Release& release = {},
                                 const std::string& key = signingKey)
    {
        const auto text =
            common::StatementText({release.product, release.version,
                                   release.size.value_or(bytes.size()), server::Sha256Hex(bytes)});
        if (!text) return {};
        return common::StatementFile(*text, server::Sign(key, *text).value_or(""));
    }

    // The statement of the release that the service offers.
    static std::string Signed(const std::string& bytes) { return Statement(bytes); }

    // A bare signature of the file's bytes, as an earlier service signed its updater.
    static std::string OldFormSignature(const std::string& bytes)
    {
        return server::Sign(signingKey, bytes).value_or("");
    }

    // The marker line of the next run of the demonstration updater; empty when none comes.
    std::string NextRun()
    {
        const fs::path file = marks.path() / "ran.txt";
        // The updater runs on its own after Download returns, so its line may come later. 3000
        // looks with 10 ms between them give it about 30 seconds.
        for (int i = 0; i < 3000; ++i) {
            const std::string lines = test::ReadFileBytes(file);
            // The closing newline shows that the line is complete; a half-written one is left for
            // the next look. Removing the file makes the next call wait for a new run instead of
            // reading this one again.
            if (!lines.empty() && lines.back() == '\n') {
                fs::remove(file);
                return lines;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        return {};
    }

    bool UpdaterStored() const { return fs::exists(UpdaterFilePath()); }

    static inline std::string signingKey;
    static inline std::string otherKey;
    std::string demo;
    test::TempDir app;
    test::TempDir marks;
    // Declared after marks because members are initialised in order of declaration and the value
    // needs that folder. The updater learns from this variable where to leave its line.
    test::ScopedEnv mark{"OMBRIX_DEMO_UPDATER_MARK", marks.File("ran.txt")};
    test::LocalHttpServer server;
    std::mutex mutex;
    std::string updater;
    std::optional<std::string> signature;
    int updaterStatus = 200;
    // Runs on the service's thread while the client waits for the signature, that is, after
    // the download and before the start.
    std::function<void()> onSignature;
    // The pauses asked for by Download; tests that call it in a loop clear the list before each
    // case.
    std::vector<milliseconds> waits;
};

TEST_F(UpdaterDownloadTest, TrustedUpdaterIsStartedAndRecorded)
{
    const std::string limit = Padded(demo, kUpdaterCapacity);
    const std::string over = Padded(demo, kUpdaterCapacity + 100);
    struct Case
    {
        Offer offer;
        std::size_t stored;
    };
    const Case cases[] = {
        {{"signed", demo, Signed(demo), "", "signer.pem"}, demo.size()},
        {{"absolute key path", demo, Signed(demo), "", app.File("signer.pem")}, demo.size()},
        {{"exactly the limit", limit, Signed(limit), "", "signer.pem"}, kUpdaterCapacity},
        {{"digest", demo, std::nullopt, server::Sha256Hex(demo), ""}, demo.size()},
        {{"digest in capitals", demo, std::nullopt, Upper(server::Sha256Hex(demo)), "other.pem"},
         demo.size()},
        {{"cut at the limit", over, std::nullopt,
          server::Sha256Hex(over.substr(0, kUpdaterCapacity)), ""},
         kUpdaterCapacity},
    };
    const std::string ranIn = "ran in " + fs::canonical(app.path()).string() + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offer.name);
        waits.clear();
        Put(c.offer);
        const common::Status status = Download();
        ASSERT_TRUE(status.ok()) << status.failure().text;
        EXPECT_EQ(waits, std::vector<milliseconds>{milliseconds(500)});
        ASSERT_TRUE(UpdaterStored());
        EXPECT_EQ(fs::file_size(UpdaterFilePath()), c.stored);
        EXPECT_EQ(app.Read("update.exe"), c.offer.body.substr(0, c.stored));
        // A record, never run: nobody's execute rights.
        EXPECT_EQ(fs::status(UpdaterFilePath()).permissions() & fs::perms::all, fs::perms(0600));
        EXPECT_EQ(NextRun(), ranIn);
        // The updater is nobody's child here: nothing is left to reap.
        errno = 0;
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

TEST_F(UpdaterDownloadTest, UntrustedOrMissingUpdaterIsNeverStarted)
{
    const std::string over = Padded(demo, kUpdaterCapacity + 1);
    struct Case
    {
        Offer offer;
        int status;
        FailureCode code;
    };
    const Case cases[] = {
        {{"tampered", Tampered(demo), Signed(demo), "", "signer.pem"},
         200,
         FailureCode::UpdaterNotTrusted},
        {{"oversized", over, Signed(over), "", "signer.pem"}, 200, FailureCode::UpdaterNotTrusted},
        {{"unsigned", demo, std::nullopt, "", "signer.pem"}, 200, FailureCode::UpdaterNotTrusted},
        {{"other signer", demo, Signed(demo), "", "other.pem"},
         200,
         FailureCode::UpdaterNotTrusted},
        {{"no key file", demo, Signed(demo), "", "missing.pem"},
         200,
         FailureCode::UpdaterNotTrusted},
        {{"digest mismatch", demo, std::nullopt, server::Sha256Hex(Tampered(demo)), ""},
         200,
         FailureCode::UpdaterNotTrusted},
        {{"digest before signature", demo, Signed(demo), server::Sha256Hex(Tampered(demo)),
          "signer.pem"},
         200,
         FailureCode::UpdaterNotTrusted},
        {{"nothing configured", demo, Signed(demo), "", ""}, 200, FailureCode::UpdaterNotTrusted},
        // Only a 2xx answer is data: an error page is no download, even one whose body is a
        // trusted updater.
        {{"error page", "not found\n", std::nullopt, "", "signer.pem"},
         404,
         FailureCode::UpdaterDownloadFailed},
        {{"trusted body of an error page", demo, Signed(demo), "", "signer.pem"},
         500,
         FailureCode::UpdaterDownloadFailed},
        {{"empty body", "", Signed(demo), "", "signer.pem"},
         200,
         FailureCode::UpdaterDownloadFailed},
        {{"empty error page", "", std::nullopt, "", "signer.pem"},
         404,
         FailureCode::UpdaterDownloadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offer.name);
        waits.clear();
        Put(c.offer, c.status);
        const common::Status status = Download();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.code(), c.code);
        EXPECT_EQ(status.failure().text, "下载数据失败.");
        EXPECT_EQ(status.failure().icon, common::MessageIcon::Error);
        EXPECT_FALSE(UpdaterStored());
        EXPECT_TRUE(waits.empty());
    }
    EXPECT_FALSE(fs::exists(marks.path() / "ran.txt"));
    // Nothing but the program folder's own files is left behind.
    for (const auto& entry : fs::directory_iterator(app.path()))
        EXPECT_TRUE(entry.path().extension() == ".pem" || entry.path().filename() == "setting.ini")
            << entry.path();
}

// Anyone on the path can answer the login with an offer and serve any updater the publisher ever
// signed: only the release offered, newer than the client, with its own size and bytes, runs.
// Each refusal says why in the trace and shows the box of an updater that fails its check.
TEST_F(UpdaterDownloadTest, OnlyTheOfferedNewerReleaseRuns)
{
    const std::string older = Statement(demo, {.version = "5.5.0.0"});
    std::string edited = older;  // a replayed statement with the version changed after signing
    edited.replace(edited.find("version=5.5.0.0"), 15, "version=5.5.0.2");
    struct Case
    {
        const char* name;
        std::string body;
        std::optional<std::string> statement;
        std::string offered;
        std::string own;
        std::string refusal;  // in the trace; empty: the updater runs
    };
    const Case cases[] = {
        {"the offered release", demo, Statement(demo), kOffered, kOwnVersion, ""},
        {"a release offered years later", demo, Statement(demo, {.version = "6"}), "6", kOwnVersion,
         ""},
        {"a replayed older release", demo, older, "5.5.0.0", kOwnVersion,
         "not newer than this program's version"},
        {"a replayed older release under a newer offer", demo, older, kOffered, kOwnVersion,
         "not newer than this program's version"},
        {"the client's own release", demo, Statement(demo, {.version = kOwnVersion}), kOwnVersion,
         kOwnVersion, "not newer than this program's version"},
        {"a client that knows no version of its own", demo, Statement(demo), kOffered, "",
         "not newer than this program's version"},
        {"a newer release than the one offered", demo, Statement(demo, {.version = "5.5.0.3"}),
         kOffered, kOwnVersion, "not the version the service offered"},
        {"the offer written another way", demo, Statement(demo), "5.5.0.2.0", kOwnVersion,
         "not the version the service offered"},
        {"an offer that names no version", demo, Statement(demo), "", kOwnVersion,
         "not the version the service offered"},
        {"an old-format signature", demo, OldFormSignature(demo), kOffered, kOwnVersion,
         "bare signature of the file (the old form)"},
        {"a replayed statement with its version changed", demo, edited, kOffered, kOwnVersion,
         "not signed by the UpdateSigner key"},
        {"a statement of another signer", demo, Statement(demo, {}, otherKey), kOffered,
         kOwnVersion, "not signed by the UpdateSigner key"},
        {"another size", demo, Statement(demo, {.size = demo.size() + 1}), kOffered, kOwnVersion,
         "size is not the one the release statement names"},
        {"the statement of other bytes", Tampered(demo), Statement(demo), kOffered, kOwnVersion,
         "bytes are not the ones the release statement names"},
        {"another product", demo, Statement(demo, {.product = "ombrix-tools"}), kOffered,
         kOwnVersion, "names another product"},
        {"no statement", demo, std::nullopt, kOffered, kOwnVersion,
         "no release statement came with it"},
        {"an error page for a statement", demo, "<html>not here</html>", kOffered, kOwnVersion,
         "update.exe.sig is no release statement"},
    };
    auto sink = std::make_shared<RecordingSink>();
    common::SetTraceSink(sink);
    Configure("", "signer.pem");
    const std::string ranIn = "ran in " + fs::canonical(app.path()).string() + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waits.clear();
        Serve(c.body, c.statement);
        SetOwnVersion(c.own);
        const common::Status status = Download(c.offered);
        const std::string trace = sink->Take();
        if (c.refusal.empty()) {
            ASSERT_TRUE(status.ok()) << status.failure().text << trace;
            EXPECT_EQ(NextRun(), ranIn);
            EXPECT_EQ(app.Read("update.exe"), c.body);
            continue;
        }
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.code(), FailureCode::UpdaterNotTrusted);
        EXPECT_EQ(status.failure().text, "下载数据失败.");
        EXPECT_NE(trace.find("updater: refused"), std::string::npos) << trace;
        EXPECT_NE(trace.find(c.refusal), std::string::npos) << trace;
        EXPECT_FALSE(UpdaterStored());
        EXPECT_TRUE(waits.empty());
    }
    common::SetTraceSink(nullptr);
    EXPECT_FALSE(fs::exists(marks.path() / "ran.txt"));
}

// An empty answer fails before the old file is touched, so it stays. A body that arrives takes the
// old file's place, and when the check then refuses it, nothing remains: neither the old updater
// nor the new one.
TEST_F(UpdaterDownloadTest, OldUpdaterIsReplacedOnlyByANewBody)
{
    Configure("", "signer.pem");
    const auto old = app.Write("update.exe", "old");
    fs::permissions(old, fs::perms(0755));

    Serve("", Signed(demo));
    EXPECT_EQ(Download().code(), FailureCode::UpdaterDownloadFailed);
    EXPECT_EQ(app.Read("update.exe"), "old");

    Serve(Tampered(demo), Signed(demo));
    EXPECT_EQ(Download().code(), FailureCode::UpdaterNotTrusted);
    EXPECT_FALSE(UpdaterStored());
}

TEST_F(UpdaterDownloadTest, UnreachableServiceIsAnAddressError)
{
    Serve(demo, Signed(demo));
    // The address is taken while the server is up; once it has stopped, nothing answers there. The
    // second address in the loop has no host at all, and both must end in the same failure.
    const std::string base = server.Url("/newip/");
    server.Stop();
    for (const std::string& serviceBase : {base, std::string("http://:0/newip/")}) {
        SCOPED_TRACE(serviceBase);
        Configure("", "signer.pem", serviceBase);
        const common::Status status = Download();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.code(), FailureCode::UpdaterUnreachable);
        EXPECT_EQ(status.failure().text, "下载网址出错.");
        EXPECT_EQ(status.failure().icon, common::MessageIcon::Error);
        EXPECT_FALSE(UpdaterStored());
    }
}

// Whatever someone with access to the program folder puts at the record's name, the update
// runs; a link is replaced, never followed.
TEST_F(UpdaterDownloadTest, AnythingAtTheRecordsNameDoesNotBlockTheUpdate)
{
    test::TempDir elsewhere;
    const fs::path target = elsewhere.Write("target", "not to be touched");
    const fs::path record = app.path() / "update.exe";
    struct Case
    {
        const char* name;
        std::function<void()> plant;
        // Whether a regular update.exe is expected afterwards. A folder with contents cannot
        // simply be replaced by a file, so that case runs the updater without leaving a record.
        bool recorded;
    };
    // The fifo matters because opening one for writing normally blocks until a reader comes, which
    // would hang the update. The links lead to a file, to nothing and to a folder, since following
    // each would go wrong in a different way.
    const Case cases[] = {
        {"folder with contents", [&] { fs::create_directories(record / "in-the-way"); }, false},
        {"empty folder", [&] { fs::create_directory(record); }, true},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }, true},
        {"link to a file elsewhere", [&] { fs::create_symlink(target, record); }, true},
        {"dangling link", [&] { fs::create_symlink(elsewhere.File("none"), record); }, true},
        {"link to a folder", [&] { fs::create_directory_symlink(elsewhere.path(), record); }, true},
    };
    const std::string ranIn = "ran in " + fs::canonical(app.path()).string() + "\n";
    Serve(demo, Signed(demo));
    Configure("", "signer.pem");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waits.clear();
        c.plant();
        const common::Status status = Download();
        ASSERT_TRUE(status.ok()) << status.failure().text;
        EXPECT_EQ(NextRun(), ranIn);
        // symlink_status looks at the name itself. With status, a link left in place would pass as
        // the regular file it points to.
        EXPECT_EQ(fs::is_regular_file(fs::symlink_status(record)), c.recorded);
        if (c.recorded) EXPECT_EQ(app.Read("update.exe"), demo);
        // Changed contents here would mean that the update wrote through the link.
        EXPECT_EQ(test::ReadFileBytes(target), "not to be touched");
        // Clears the name for the next plant; for a link this removes the link and not its target.
        fs::remove_all(record);
    }
}

// Someone who can write the program folder swaps update.exe for another program after the
// download, while the client checks the signature: the checked bytes run all the same.
TEST_F(UpdaterDownloadTest, SwappedFileAfterTheDownloadIsNotWhatRuns)
{
    const fs::path swap = app.path() / "swap";
    // The script is written under another name and then renamed, so update.exe changes in one step
    // and no half-written file is seen. If the script ran, the marker would read "swapped" instead
    // of the folder line.
    onSignature = [&] {
        test::WriteFileBytes(swap.string(),
                             "#!/bin/sh\necho swapped >> \"$OMBRIX_DEMO_UPDATER_MARK\"\n");
        fs::permissions(swap, fs::perms(0755));
        fs::rename(swap, app.path() / "update.exe");
    };
    Serve(demo, Signed(demo));
    Configure("", "signer.pem");
    const common::Status status = Download();
    ASSERT_TRUE(status.ok()) << status.failure().text;
    EXPECT_EQ(NextRun(), "ran in " + fs::canonical(app.path()).string() + "\n");
    // The record also ends up with the checked bytes, so the swapped script does not stay under
    // that name.
    EXPECT_EQ(app.Read("update.exe"), demo);
}

// (Pinned by its digest: a folder that is gone holds no setting.ini, so no version of the client
// that a signed release could be newer than.)
TEST_F(UpdaterDownloadTest, MissingProgramFolderIsReported)
{
    Serve(demo, std::nullopt);
    Configure(server::Sha256Hex(demo), "");
    common::SetAppFolder(app.File("no-such-folder"));
    const common::Status status = Download();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.code(), FailureCode::UpdaterFileFailed);
    EXPECT_EQ(status.failure().text, "无法建立文件.");
    EXPECT_EQ(status.failure().icon, common::MessageIcon::Error);
    EXPECT_TRUE(waits.empty());
    EXPECT_FALSE(fs::exists(marks.path() / "ran.txt"));
}

TEST_F(UpdaterDownloadTest, TrustedFileThatIsNoProgramIsNotStarted)
{
    // A script would need its interpreter to open the file again, which only the folder's
    // copy allows: only a binary program runs.
    const std::string texts[] = {
        "echo this is not a program\n",
        "#!/bin/sh\necho script >> \"$OMBRIX_DEMO_UPDATER_MARK\"\n",
    };
    // The digest is computed from the text itself, so the trust check passes and the failure comes
    // from the start. The first text has no #! line and the second has one, so both ways of being
    // a script are covered.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Serve(text, std::nullopt);
        Configure(server::Sha256Hex(text), "");
        const common::Status status = Download();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.code(), FailureCode::UpdaterNotStarted);
        EXPECT_EQ(status.failure().text, "下载数据失败.");
        EXPECT_TRUE(waits.empty());
    }
    EXPECT_FALSE(fs::exists(marks.path() / "ran.txt"));
}

}  // namespace
}  // namespace ombrix::service
