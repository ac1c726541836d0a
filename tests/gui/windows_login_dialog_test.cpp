// The login window against a running ombrix-server: the log-in command with its checks and
// messages, the saved account, the remember box and its label area, the catalogue's status
// texts, closing. Message boxes are answered by a recorder.

#include "core/account/account_store.h"
#include "core/catalog/server_table.h"
#include "core/common/app_paths.h"
#include "core/resources/control_ids.h"
#include "core/service/build_settings.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui/windows/login_dialog.h"
#include "gui_test_support.h"
#include "support/child_process.h"
#include "support/demo_service.h"
#include "support/local_http_server.h"
#include "support/process_settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace ombrix::windows {
namespace {

using framework::ShownBox;

// Drives the real login dialog against local HTTP services and checks its results, boxes, status
// text and saved files. The suite shares one demo service, while each test gets its own program
// folder, account folder, recorded boxes and worker threads. A test picks a service address,
// builds the dialog from the shared options and passes steps to Run, which carries them out while
// the window is modal. Values are copied out of the window inside those steps and compared
// afterwards. The update tests use a child process instead, because a successful update path ends
// the process it runs in.
constexpr int kResultLeftOpen = 99;  // the test ended a window that the login left open

// Probes answer only once the test opens the gate, so the network check ends when a test
// wants it to.
class Gate
{
public:
    void Open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(mutex_);
        // The predicate makes the order of Open and Wait irrelevant: if the gate is already open,
        // Wait returns at once, and a spurious wake-up goes back to waiting. A gate has no way to
        // close again, so a test that needs a second closed period needs a second Gate.
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

class LoginWindow : public ::testing::Test
{
protected:
    // The program folder and the build settings go back as they were after each test.
    test::ScopedProcessSettings settings_;

    // Runs once for the suite, so all tests talk to the same service process and its database. A
    // test that changes something in that database has to put it back, as the update test does
    // with the release version.
    static void SetUpTestSuite()
    {
        service_ = new test::DemoService(OMBRIX_SERVER_EXE);
        ASSERT_EQ(service_->problem(), "");
        base_ = service_->ServiceBase();
    }
    static void TearDownTestSuite() { delete service_; }

    void SetUp() override
    {
        common::SetAppFolder(app.folder());
        UseService(base_);
        // The answer is given at once, so no test blocks on a real box. The lambda holds this
        // fixture's address and must be removed before the fixture goes; TearDown does that.
        framework::SetMessageBoxAnswerer([this](const ShownBox& box) {
            boxes.push_back(box);
            return common::MessageAnswer::Ok;
        });
        // Returns one value per host, 20 for each, so the reply has the same length as the list
        // asked for. The call blocks until the gate opens, which holds the check back for as long
        // as a test needs.
        options.catalogue.probe = [this](const std::vector<std::string>& hosts) {
            gate.Wait();
            return std::vector<int>(hosts.size(), 20);
        };
        options.catalogue.cacheFile = app.path() / "seti.dat";
        // Keeps the dialog's worker in the fixture so that it can be joined. The counter goes up
        // only after the body has returned, which lets JoinWorkers see the end of a worker without
        // blocking in join.
        options.catalogue.startWorker = [this](std::function<void()> body) {
            workers.emplace_back([this, body = std::move(body)] {
                body();
                ++finishedWorkers;
            });
        };
    }
    // The order matters. A worker may be blocked in the probe, so the gate opens first or the join
    // would never end. The box recorder goes last, since a worker that is finishing may still show
    // a box. Without the join, destroying a joinable std::thread would terminate the test program.
    void TearDown() override
    {
        gate.Open();
        JoinWorkers();
        framework::SetMessageBoxAnswerer(nullptr);
    }

    static void UseService(const std::string& base)
    {
        service::BuildSettings s = service::DefaultBuildSettings();
        s.serviceBase = base;
        service::ApplyBuildSettings(s);
    }

    // The window run modally with `steps` (test::RunModal); left open, it ends with
    // kResultLeftOpen.
    static int Run(CLoginDlg& dialog, const std::function<void(CLoginDlg&)>& steps)
    {
        return test::RunModal(dialog, steps, kResultLeftOpen);
    }

    // Workers may wait for a box to be answered on this thread: keep it turning while they end.
    void JoinWorkers()
    {
        // A plain join here could deadlock: the worker would wait for this thread to answer its
        // box while this thread waited for the worker. Once the counts match, each body has
        // returned and the joins are short.
        test::ProcessUntil([this] { return finishedWorkers == workers.size(); });
        for (std::thread& worker : workers) worker.join();
        workers.clear();
        // Has to be reset together with the vector. If the count stayed at 1 after a first round,
        // one new worker would make 1 == 1 straight away, and the join would start while that
        // worker still needed this thread.
        finishedWorkers = 0;
    }

    static void Type(CLoginDlg& d, const std::string& user, const std::string& password)
    {
        d.GetDlgItemAs<QLineEdit>(resources::kIdcEditUsername)
            ->setText(QString::fromStdString(user));
        d.GetDlgItemAs<QLineEdit>(resources::kIdcEditPassword)
            ->setText(QString::fromStdString(password));
    }
    static void Click(CLoginDlg& d, int id) { d.GetDlgItemAs<QAbstractButton>(id)->click(); }
    static std::string Status(const CLoginDlg& d)
    {
        return d.GetDlgItemText(resources::kIdcStaticLoginStatus);
    }
    static bool Ticked(const CLoginDlg& d)
    {
        return d.GetDlgItemAs<QCheckBox>(resources::kIdcCheckRemember)->isChecked();
    }

    std::pair<std::string, std::string> Saved() const
    {
        // Reads through a fresh store, so the result is what a later start of the program would
        // load and not a value kept in the dialog.
        const account::CAccountStore store;
        const account::SavedAccount saved = store.Load();
        return {saved.userName, saved.password};
    }

    static test::DemoService* service_;
    static std::string base_;

    test::TempDir app;
    test::TempDir config;
    // Built from config, so config must be declared before it. Members are destroyed in reverse
    // order, which puts the environment back before the folder it points to is removed.
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().string()};
    // No desktop keyring: the saved password stays in the account's own file.
    test::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", ""};
    // D-Bus clients can also look for a session bus socket inside the runtime directory, so the
    // address variable alone would not keep them away. The temporary folder holds no such socket.
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", config.path().string()};
    session::ClientState state;
    CLoginDlg::Options options;
    Gate gate;
    std::vector<std::thread> workers;
    std::atomic<std::size_t> finishedWorkers{0};
    std::vector<ShownBox> boxes;
};

test::DemoService* LoginWindow::service_ = nullptr;
std::string LoginWindow::base_;

TEST_F(LoginWindow, EmptyUserNameOrPasswordSendsNothingAndMovesTheFocus)
{
    // A service that counts what reaches it.
    test::LocalHttpServer counter;
    int requests = 0;
    counter.server().Post("/newip/Checktheuseridentity.asp",
                          [&](const httplib::Request&, httplib::Response& r) {
                              ++requests;
                              r.set_content("0000100", "text/plain");
                          });
    ASSERT_TRUE(counter.Start());
    // Replaces the address set in SetUp, so that a login request sent by mistake reaches the
    // counter and not the demo service.
    UseService(counter.Url("/newip/"));

    struct Case
    {
        const char* user;
        const char* password;
        const char* box;
        int focus;
    };
    // The second row fixes the order of the checks: with both fields empty only the user name is
    // asked for. Exactly one warning is expected, so going on to the password check as well would
    // fail the test.
    const Case cases[] = {
        {"", "demo123", "请输入用户名", resources::kIdcEditUsername},
        {"", "", "请输入用户名", resources::kIdcEditUsername},
        {"demo", "", "请输入密码", resources::kIdcEditPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        boxes.clear();
        CLoginDlg dialog(state, options);
        // Three outcomes stay apart: 0 means the steps never ran, -1 that the focus was on some
        // other control, and the control's id that it was where the row expects it.
        int focus = 0;
        EXPECT_EQ(Run(dialog,
                      [&](CLoginDlg& d) {
                          Type(d, c.user, c.password);
                          Click(d, resources::kIdcButtonLogin);
                          // QWidget::focusWidget gives the child that last took the focus within
                          // this window, so the check does not depend on the window being the
                          // active one on the desktop.
                          focus = d.focusWidget() == d.GetDlgItem(c.focus) ? c.focus : -1;
                      }),
                  kResultLeftOpen);
        // The catalogue's own box about this service (it has no server list) may come too.
        std::vector<ShownBox> warnings;
        for (const ShownBox& box : boxes)
            if (box.icon == common::MessageIcon::Warning) warnings.push_back(box);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].text, c.box);
        EXPECT_EQ(warnings[0].caption, "珀汐");
        EXPECT_EQ(focus, c.focus);
    }
    // Read after all three cases, so a request from any one of them would show here.
    EXPECT_EQ(requests, 0);
}

TEST_F(LoginWindow, FailedChecksShowTheirBoxThenTheirMessageAndStayOpen)
{
    // Starting a server and stopping it again yields an address with a real port where nothing
    // listens any more, so the connection fails without a fixed port number. The address is taken
    // before the stop.
    test::LocalHttpServer gone;
    ASSERT_TRUE(gone.Start());
    const std::string goneBase = gone.Url("/newip/");
    gone.Stop();

    struct Case
    {
        const char* name;
        std::string base;
        const char* user;
        const char* password;
        const char* box;
        const char* status;
    };
    // For the two refused accounts the status line repeats the text of the box. When the service
    // cannot be reached the two differ: the box reports the connection and the status line shows
    // the welcome text.
    const Case cases[] = {
        {"wrong password", base_, "demo", "wrong", "用户名或密码错误", "用户名或密码错误"},
        {"disabled account", base_, "locked", "locked123", "请重新登录用户名和密码",
         "请重新登录用户名和密码"},
        {"service down", goneBase, "demo", "demo123", "无法连接验证服务器.\n",
         "欢迎使用珀汐网络加速器"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseService(c.base);
        boxes.clear();
        CLoginDlg dialog(state, options);
        std::string status;
        const int result = Run(dialog, [&](CLoginDlg& d) {
            // The catalogue's first text comes from its worker; let it settle first.
            test::ProcessUntil([&] { return !Status(d).empty(); });
            Type(d, c.user, c.password);
            Click(d, resources::kIdcButtonLogin);
            // Read directly after the click with nothing in between, so the test relies on the
            // whole check, its box included, being over when click returns.
            status = Status(d);
        });
        EXPECT_EQ(result, kResultLeftOpen);
        // The catalogue's own boxes (no icon) may come in between when the service is down.
        std::vector<ShownBox> errors;
        // Only error boxes are counted, so one from the catalogue cannot upset the count of one.
        for (const ShownBox& box : boxes)
            if (box.icon == common::MessageIcon::Error) errors.push_back(box);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, c.box);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(LoginWindow, SuccessEndsWithOkAndSavesTheAccountOnlyWhenRemembered)
{
    // The order carries part of the test. The first pass saves demo/demo123; the second logs in
    // unticked and then expects an empty store, so an unticked login must also remove what an
    // earlier one saved.
    for (const bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "remembered" : "not remembered");
        CLoginDlg dialog(state, options);
        const int result = Run(dialog, [&](CLoginDlg& d) {
            Type(d, "demo", "demo123");
            // Set in both passes and not left to the default: in the second pass the account saved
            // by the first fills the window and ticks the box.
            d.GetDlgItemAs<QCheckBox>(resources::kIdcCheckRemember)->setChecked(remember);
            Click(d, resources::kIdcButtonLogin);
        });
        ASSERT_EQ(result, framework::kIdOk);
        const service::LoginResult r = dialog.Result();
        EXPECT_EQ(r.userName, "demo");
        EXPECT_EQ(r.password, "demo123");  // as typed, saved or not
        EXPECT_EQ(r.validity, "2099-12-31");
        EXPECT_EQ(r.balance, "88.00元");
        EXPECT_EQ(r.serviceName, "游戏加速包");
        EXPECT_EQ(r.serviceTier, 19);
        EXPECT_EQ(r.lineGroup, 1);
        EXPECT_EQ(r.alreadyOnline, 0);
        EXPECT_EQ(r.expired, 0);
        const auto saved = Saved();
        EXPECT_EQ(saved.first, remember ? "demo" : "");
        EXPECT_EQ(saved.second, remember ? "demo123" : "");
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LoginWindow, SavedAccountFillsTheWindowAtStart)
{
    struct Case
    {
        const char* user;
        const char* password;
        bool ticked;
    };
    // The tick follows the saved password and not the user name: demo with a password ticks the
    // box, demo without one fills in the name and leaves it unticked.
    const Case cases[] = {{"demo", "demo123", true}, {"demo", "", false}, {"", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user + std::string("/") + c.password);
        const account::CAccountStore store;
        ASSERT_TRUE(store.Save(c.user, c.password));
        CLoginDlg dialog(state, options);
        std::string user, password;
        bool ticked = false;
        Run(dialog, [&](CLoginDlg& d) {
            user = d.GetDlgItemText(resources::kIdcEditUsername);
            password = d.GetDlgItemText(resources::kIdcEditPassword);
            ticked = Ticked(d);
        });
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(password, c.password);
        EXPECT_EQ(ticked, c.ticked);
    }
}

TEST_F(LoginWindow, RememberLabelAreaTogglesTheBox)
{
    struct Case
    {
        const char* name;
        const char* skinValue;  // nullptr: a skin without the key
        QPoint inside;
        QPoint outside;
    };
    // The second row pins the left edge of the default area: x = 208 is inside and x = 207 is not.
    // In the third row (220, 145), inside by default, no longer counts, so a skin value replaces
    // the default area and does not extend it. The last value has two numbers where the readable
    // one has four, and the default area stays in force.
    const Case cases[] = {
        {"default area", nullptr, QPoint(220, 145), QPoint(240, 145)},
        {"default area, corners", nullptr, QPoint(208, 153), QPoint(207, 140)},
        {"skin value", "94,195,145,211", QPoint(100, 200), QPoint(220, 145)},
        {"unreadable value keeps the default", "94,195", QPoint(220, 145), QPoint(100, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ini = "[login_win]\r\n";
        if (c.skinValue) ini += std::string("remember_label=") + c.skinValue + "\r\n";
        // Written before the dialog is built, so that this case's skin is in place when the window
        // starts. Each case overwrites the file of the one before.
        app.Write("setting.ini", ini);
        CLoginDlg dialog(state, options);
        std::vector<bool> seen;
        Run(dialog, [&](CLoginDlg& d) {
            seen.push_back(Ticked(d));
            test::Press(&d, c.inside);
            test::Release(&d, c.inside);
            seen.push_back(Ticked(d));
            test::Press(&d, c.outside);
            test::Release(&d, c.outside);
            seen.push_back(Ticked(d));
        });
        // Unticked at first because no account is saved, ticked by the click inside, unchanged by
        // the click outside. Had the outer click toggled too, the result would be false, true,
        // false.
        EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
    }
}

TEST_F(LoginWindow, ShippedSkinPutsTheAreaOnTheDrawnLabel)
{
    // Opened as binary so that the copy keeps the line ends and the bytes of the text exactly as
    // they are in the source tree.
    std::ifstream in(std::string(OMBRIX_SOURCE_DIR) + "/data/setting.ini", std::ios::binary);
    app.Write("setting.ini", std::string(std::istreambuf_iterator<char>(in), {}));
    CLoginDlg dialog(state, options);
    QRect area;
    QRect box;
    Run(dialog, [&](CLoginDlg& d) {
        area = d.RememberLabelArea();
        box = d.GetDlgItem(resources::kIdcCheckRemember)->geometry();
    });
    // Just right of the box, on its line.
    EXPECT_GT(area.left(), box.right());
    // QRect::right() is the last column inside the box, so a difference of 1 means the area
    // touches it. The two checks together allow differences from 1 to 9, which is a gap of 0 to 8
    // empty columns.
    EXPECT_LT(area.left() - box.right(), 10);
    EXPECT_LE(area.top(), box.top());
    EXPECT_GE(area.bottom(), box.bottom());
}

TEST_F(LoginWindow, NetworkCheckMessageChangesOnlyTheStatusLine)
{
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "before the login" : "after a failed login");
        // The first-run text is expected in both passes, so a cache file left by the first pass
        // must not be there for the second.
        std::filesystem::remove(options.catalogue.cacheFile);
        // A gate for each pass, because an opened one stays open and would let the second pass's
        // check finish too early.
        Gate local;
        options.catalogue.probe = [&local](const std::vector<std::string>& hosts) {
            local.Wait();
            return std::vector<int>(hosts.size(), 20);
        };
        CLoginDlg dialog(state, options);
        std::vector<std::string> statuses;
        // Opens the gate, lets events run until the finished text appears, then records the line.
        // Calling it before or after the failed login is the only difference between the two
        // passes.
        const auto waitForDone = [&](CLoginDlg& d) {
            local.Open();
            test::ProcessUntil([&] { return Status(d) == "网络检测完成，请登录"; });
            statuses.push_back(Status(d));
        };
        const int result = Run(dialog, [&](CLoginDlg& d) {
            test::ProcessUntil([&] { return !Status(d).empty(); });
            statuses.push_back(Status(d));  // the worker's first-run text
            if (before) waitForDone(d);
            Type(d, "demo", "wrong");
            Click(d, resources::kIdcButtonLogin);
            statuses.push_back(Status(d));
            if (!before) waitForDone(d);
            Type(d, "demo", "demo123");
            Click(d, resources::kIdcButtonLogin);
        });
        EXPECT_EQ(result, framework::kIdOk);
        // Whichever message comes later replaces the one before, in both orders. In both passes
        // the second login still has to succeed, so the finished check must not disturb the window
        // otherwise.
        const std::vector<std::string> expected =
            before ? std::vector<std::string>{"正在进行第一次运行网络检测...",
                                              "网络检测完成，请登录", "用户名或密码错误"}
                   : std::vector<std::string>{"正在进行第一次运行网络检测...", "用户名或密码错误",
                                              "网络检测完成，请登录"};
        EXPECT_EQ(statuses, expected);
        // The probe holds a reference to this pass's gate, so its workers must have ended before
        // the gate goes out of scope.
        JoinWorkers();
    }
}

TEST_F(LoginWindow, CloseButtonCancelsAndEscapeDoesNot)
{
    CLoginDlg dialog(state, options);
    bool stillOpenAfterEscape = false;
    const int result = Run(dialog, [&](CLoginDlg& d) {
        // QDialog rejects itself on Escape by default, and a line edit passes that key on to its
        // window. Sending it to the user name field therefore tests that the dialog stops this
        // default.
        test::Key(d.GetDlgItem(resources::kIdcEditUsername), Qt::Key_Escape);
        stillOpenAfterEscape = d.isVisible();
        Click(d, resources::kIdcButtonClose);
    });
    EXPECT_TRUE(stillOpenAfterEscape);
    EXPECT_EQ(result, framework::kIdCancel);
    EXPECT_EQ(dialog.Result().userName, "");
}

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
    // If both statements were equal, the rows below that depend on an older or a newer one would
    // test nothing of their own.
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
    // Flips one bit in the middle, so the length stays the same and only the content differs from
    // what was signed.
    tampered[tampered.size() / 2] ^= 0x01;
    // Pads with zero bytes to 204801, one more than 200 * 1024. The demo updater must not be
    // longer than that, or the unsigned subtraction would wrap round to a huge count.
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
        // The child is a separate process and does not see the settings applied here, so the
        // service address and the signer file reach it through its own setting.ini.
        folder.Write("setting.ini", "[Information]\r\nversion=5.5.0.1\r\n[Build]\r\nServiceBase=" +
                                        offering.Url("/newip/") + "\r\nUpdateSigner=" + key +
                                        "\r\n");
        const std::string mark = folder.File("ran");
        test::ScopedEnv markEnv{"OMBRIX_DEMO_UPDATER_MARK", mark};
        const auto child = test::RunProgram(OMBRIX_UPDATE_CHILD_EXE, {folder.folder()}, "",
                                            folder.path().string());
        EXPECT_EQ(child.exit_code, 0) << child.out << child.err;
        // The child prints "returned" when the window's modal run comes back, as the next test
        // expects. Its absence, together with exit code 0, shows that the update path ended the
        // process from inside the window.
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
            // A refused download must not stay behind in the program folder either.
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
    // Each reason is enough alone: the first row can write but has nothing to check a download
    // with, the other two have a signer or a digest but cannot write.
    const Case cases[] = {
        {"no digest, no signer", "", false},
        {"signer, read-only install", "UpdateSigner=" + key + "\r\n", true},
        {"digest, read-only install", "UpdateDigest=" + std::string(64, 'a') + "\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Atomic because the handler counts on a thread of the server while the test reads the
        // value on its own.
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
        // The trust line is appended last so that it falls into the [Build] section, next to the
        // service address.
        folder.Write("setting.ini", "[Information]\r\nversion=5.5.0.1\r\n[Build]\r\nServiceBase=" +
                                        offering.Url("/newip/") + "\r\n" + c.trust);
        std::vector<std::string> args{folder.folder()};
        if (c.readOnly) args.push_back("read-only");
        const auto child =
            test::RunProgram(OMBRIX_UPDATE_CHILD_EXE, args, "", folder.path().string());
        // Exit code 3 goes with a window that returned, in contrast to the 0 of the path that ends
        // the process.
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

// The four links open their pages through xdg-open, one argument each, and the window stays.
// Addresses that are no web pages (from a hostile or broken service) start nothing at all.
TEST_F(LoginWindow, LinksOpenTheirPagesInTheBrowser)
{
    struct Case
    {
        const char* name;
        const char* pages[4];  // register, password help, home, recharge
        std::vector<std::string> opened;
    };
    // The expected addresses are in alphabetical order, not in the order of the clicks, as four
    // separately started programs may report in any order. The 1 before each is the number of
    // arguments. The & in the first address would split a shell command, so its arrival in one
    // piece shows that it is passed on unchanged. In the second row only the https address is
    // opened.
    const Case cases[] = {
        {"web pages",
         {"http://127.0.0.1:9/hyzx.asp?a=1&b=2", "http://127.0.0.1:9/help", "http://127.0.0.1:9/",
          "http://127.0.0.1:9/login2.asp"},
         {"1|http://127.0.0.1:9/", "1|http://127.0.0.1:9/help",
          "1|http://127.0.0.1:9/hyzx.asp?a=1&b=2", "1|http://127.0.0.1:9/login2.asp"}},
        {"other schemes",
         {"file:///etc/passwd", "mailto:help@ombrix.example", "ombrix-handler://run",
          "https://127.0.0.1:9/login2.asp"},
         {"1|https://127.0.0.1:9/login2.asp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new one for each case, so that starts recorded in the first case do not count in the
        // second.
        const test::FakeBrowser browser;
        service::BuildSettings s = service::DefaultBuildSettings();
        s.serviceBase = base_;
        s.registerPage = c.pages[0];
        s.passwordHelpPage = c.pages[1];
        s.homePage = c.pages[2];
        s.rechargePage = c.pages[3];
        service::ApplyBuildSettings(s);

        CLoginDlg dialog(state, options);
        const int result = Run(dialog, [&](CLoginDlg& d) {
            for (int id : {resources::kIdcButtonRegist, resources::kIdcButtonFindPassword,
                           resources::kIdcHome, resources::kIdcCzOnline})
                Click(d, id);
        });
        EXPECT_EQ(result, kResultLeftOpen);
        // A refused address starts no program at all, so the count of starts is final.
        EXPECT_EQ(browser.WaitForOpened(c.opened.size()), c.opened);
    }
}

}  // namespace
}  // namespace ombrix::windows
