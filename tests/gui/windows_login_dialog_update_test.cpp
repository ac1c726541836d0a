// The login window's program update: the path that ends the program and starts only a
// trusted updater, and the offers that let the login go on.

#include "login_dialog_fixture.h"

#include <gtest/gtest.h>

namespace ombrix::windows {
namespace {

using framework::ShownBox;

// The update path ends the process with 0 whatever the download gives; only an updater that
// passes its check is started: the release offered, newer than the client's 5.5.0.1. Each case
// runs the window in a process of its own.
TEST_F(LoginWindow, UpdatePathEndsTheProgramAndStartsOnlyATrustedUpdater)
{
    // The signed demo updater and its release statement, as the reference service offers them:
    // once as its own release 5.5.0.1, once as 5.5.0.2 (release set signs it again).
    const std::string key = service_->folder().File("signer.pem");
    const auto admin = [&](std::vector<std::string> args) {
        args.insert(args.begin() + 2, {"--db", service_->Database()});
        return test::RunProgram(OMBRIX_SERVER_EXE, args, "", service_->folder().path().string())
            .exit_code;
    };
    ASSERT_EQ(admin({"release", "signer", "--out", key}), 0);
    std::string root = service_->root();
    root.pop_back();  // the client takes scheme, host and port only
    httplib::Client service(root);
    const auto updater = service.Get("/newip/update.exe");
    const auto older = service.Get("/newip/update.exe.sig");
    ASSERT_EQ(admin({"release", "set", "--version", "5.5.0.2"}), 0);
    const auto signature = service.Get("/newip/update.exe.sig");
    ASSERT_EQ(admin({"release", "set", "--version", "5.5.0.1"}), 0);
    ASSERT_TRUE(updater && updater->status == 200 && signature && signature->status == 200);
    ASSERT_TRUE(older && older->status == 200);
    ASSERT_NE(older->body, signature->body);

    struct Case
    {
        const char* name;
        std::string file;
        std::string signature;  // empty: no signature page
        std::string offered;    // the version the account reply offers
        bool started;
    };
    std::string tampered = updater->body;
    tampered[tampered.size() / 2] ^= 0x01;
    std::string oversized = updater->body + std::string(204801 - updater->body.size(), '\0');
    const Case cases[] = {
        {"good", updater->body, signature->body, "5.5.0.2", true},
        {"tampered", tampered, signature->body, "5.5.0.2", false},
        {"oversized", oversized, signature->body, "5.5.0.2", false},
        {"unsigned", updater->body, "", "5.5.0.2", false},
        {"replayed own release", updater->body, older->body, "5.5.0.1", false},
        {"another version than offered", updater->body, signature->body, "5.5.0.3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A service that offers an update to everybody.
        test::LocalHttpServer offering;
        offering.server().Post("/newip/Checktheuseridentity.asp",
                               [&](const httplib::Request&, httplib::Response& r) {
                                   r.set_content(
                                       "0000010"
                                       "2099-12-31#Y88.00#0#19#1#G#" +
                                           c.offered + "#",
                                       "text/plain");
                               });
        offering.server().Get("/newip/update.exe",
                              [&](const httplib::Request&, httplib::Response& r) {
                                  r.set_content(c.file, "application/octet-stream");
                              });
        offering.server().Get("/newip/update.exe.sig",
                              [&](const httplib::Request&, httplib::Response& r) {
                                  if (c.signature.empty())
                                      r.status = 404;
                                  else
                                      r.set_content(c.signature, "application/octet-stream");
                              });
        ASSERT_TRUE(offering.Start());

        test::TempDir folder;
        folder.Write("setting.ini", "[Information]\r\nversion=5.5.0.1\r\n[Build]\r\nServiceBase=" +
                                        offering.Url("/newip/") + "\r\nUpdateSigner=" + key +
                                        "\r\n");
        const std::string mark = folder.File("ran");
        test::ScopedEnv markEnv{"OMBRIX_DEMO_UPDATER_MARK", mark};
        const auto child = test::RunProgram(OMBRIX_UPDATE_CHILD_EXE, {folder.folder()}, "",
                                            folder.path().string());
        EXPECT_EQ(child.exit_code, 0) << child.out << child.err;
        EXPECT_EQ(child.out.find("returned"), std::string::npos);
        // The updater runs on its own: a started one leaves its mark in time; one that is not
        // started is given a moment in which it would have.
        if (c.started)
            test::ProcessUntil([&] { return std::filesystem::exists(mark); });
        else
            test::Settle(std::chrono::milliseconds(500));
        EXPECT_EQ(std::filesystem::exists(mark), c.started);
        // (This service has no server list: the catalogue's own box may show as well.)
        if (c.started) {
            EXPECT_EQ(child.out.find("box: 下载"), std::string::npos) << child.out;
        } else {
            EXPECT_NE(child.out.find("box: 下载数据失败."), std::string::npos) << child.out;
            EXPECT_FALSE(std::filesystem::exists(folder.path() / "update.exe"));
        }
    }
}

// An offer that nothing could check, or that reaches a read-only install, is left to the
// package manager: nothing is downloaded, the login goes on and says a newer version exists.
TEST_F(LoginWindow, UpdateOfferWithoutTrustOrFromAReadOnlyInstallLetsTheLoginGoOn)
{
    const std::string key = service_->folder().File("signer.pem");
    ASSERT_EQ(test::RunProgram(OMBRIX_SERVER_EXE,
                               {"release", "signer", "--db", service_->Database(), "--out", key},
                               "", service_->folder().path().string())
                  .exit_code,
              0);
    struct Case
    {
        const char* name;
        std::string trust;  // the setting.ini lines of the trust anchor
        bool readOnly;
    };
    const Case cases[] = {
        {"no digest, no signer", "", false},
        {"signer, read-only install", "UpdateSigner=" + key + "\r\n", true},
        {"digest, read-only install", "UpdateDigest=" + std::string(64, 'a') + "\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> downloads{0};
        test::LocalHttpServer offering;
        offering.server().Post("/newip/Checktheuseridentity.asp",
                               [](const httplib::Request&, httplib::Response& r) {
                                   r.set_content(
                                       "0000010"
                                       "2099-12-31#Y88.00#0#19#1#G#",
                                       "text/plain");
                               });
        offering.server().Get("/newip/update.exe",
                              [&downloads](const httplib::Request&, httplib::Response& r) {
                                  ++downloads;
                                  r.set_content("#!/bin/sh\n", "application/octet-stream");
                              });
        ASSERT_TRUE(offering.Start());

        test::TempDir folder;
        folder.Write("setting.ini", "[Information]\r\nversion=5.5.0.1\r\n[Build]\r\nServiceBase=" +
                                        offering.Url("/newip/") + "\r\n" + c.trust);
        std::vector<std::string> args{folder.folder()};
        if (c.readOnly) args.push_back("read-only");
        const auto child =
            test::RunProgram(OMBRIX_UPDATE_CHILD_EXE, args, "", folder.path().string());
        EXPECT_EQ(child.exit_code, 3) << child.out << child.err;
        EXPECT_NE(child.out.find("returned 1\n"), std::string::npos) << child.out;
        EXPECT_NE(child.out.find("status: 发现新版本，请通过系统软件包更新\n"), std::string::npos)
            << child.out;
        EXPECT_NE(child.out.find("by package: 1\n"), std::string::npos) << child.out;
        EXPECT_EQ(child.out.find("box: 下载"), std::string::npos) << child.out;
        EXPECT_EQ(downloads.load(), 0);
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "update.exe"));
    }
}

}  // namespace
}  // namespace ombrix::windows
