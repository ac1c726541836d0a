#pragma once
// The login window's test fixture: a running ombrix-server with the demo data, the program's
// files, the catalogue's probes behind a gate the test opens, workers joined at the end and
// message boxes recorded.

#include "core/account/account_store.h"
#include "core/catalog/server_table.h"
#include "core/common/app_paths.h"
#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/service/build_settings.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui/windows/login_dialog.h"
#include "gui_test_support.h"
#include "login_dialog_environment.h"
#include "support/child_process.h"
#include "support/demo_service.h"
#include "support/local_http_server.h"
#include "support/message_box_recorder.h"
#include "support/process_settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace ombrix::windows {

using framework::ShownBox;

inline constexpr int kResultLeftOpen = 99;  // the test ended a window that the login left open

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
        opened_.wait(lock, [this] { return open_; });
    }
    void WaitAtMost(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(mutex_);
        opened_.wait_for(lock, bound, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

class LoginWindow : public ::testing::Test, protected LoginDialogEnvironment
{
protected:
    // The program folder and the build settings go back as they were after each test.
    test::ScopedProcessSettings settings_;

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
        options.catalogue.probe = [this](const std::vector<std::string>& hosts) {
            gate.Wait();
            return std::vector<int>(hosts.size(), 20);
        };
        options.catalogue.cacheFile = app.path() / "seti.dat";
        options.catalogue.startWorker = [this](std::function<void()> body) {
            workers.emplace_back([this, body = std::move(body)] {
                body();
                ++finishedWorkers;
            });
        };
    }
    void TearDown() override
    {
        gate.Open();
        JoinWorkers();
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
        test::ProcessUntil([this] { return finishedWorkers == workers.size(); });
        for (std::thread& worker : workers) worker.join();
        workers.clear();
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
    // The login button, then the account check's return (it runs off the window's thread).
    static void LogIn(CLoginDlg& d)
    {
        d.GetDlgItemAs<QAbstractButton>(resources::kIdcButtonLogin)->click();
        EXPECT_TRUE(test::ProcessUntil([&] { return !d.Checking(); }));
    }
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
        const account::CAccountStore store;
        const account::SavedAccount saved = store.Load();
        return {saved.userName, saved.password};
    }

    static inline test::DemoService* service_ = nullptr;
    static inline std::string base_;

    session::ClientState state;
    CLoginDlg::Options options;
    Gate gate;
    std::vector<std::thread> workers;
    std::atomic<std::size_t> finishedWorkers{0};
    test::MessageBoxRecorder recorder;
    std::vector<ShownBox>& boxes = recorder.boxes;
};

}  // namespace ombrix::windows
