#pragma once
// The server list's test fixture: the program's data, the client state's tables, probes and
// bursts injected behind gates the test opens, workers joined at the end and message boxes
// recorded.

#include "gui/windows/server_list_dialog.h"

#include "core/catalog/server_table.h"
#include "core/common/app_paths.h"
#include "core/resources/control_ids.h"
#include "gui/framework/list_view_style.h"
#include "gui/framework/message_box.h"
#include "gui_test_support.h"
#include "support/message_box_recorder.h"
#include "support/process_settings.h"

#include <gtest/gtest.h>
#include <QBrush>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::windows {

using framework::ShownBox;
using resources::kIdCancel;
using resources::kIdOk;
using Row = std::array<std::string, 3>;
// A row's loss and jitter texts and whether it is drawn in the alert colour.
struct FigureCells
{
    std::string loss;
    std::string jitter;
    bool alert;
    bool operator==(const FigureCells&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const FigureCells& cells)
{
    return out << cells.loss << " / " << cells.jitter << (cells.alert ? " (alert)" : "");
}

inline net::BurstFigures Burst(int received, std::optional<double> jitter, int sent = 10)
{
    net::BurstFigures figures;
    figures.sent = sent;
    figures.received = received;
    if (received > 0) figures.minimum = figures.mean = figures.maximum = 20.0;
    figures.jitter = jitter;
    return figures;
}

inline constexpr int kResultLeftOpen = 99;  // the test ended a window that its steps left open
inline const std::string kData = std::string(OMBRIX_SOURCE_DIR) + "/data/";

// Lets the probe's batches through one at a time, as the test says.
class BatchGate
{
public:
    void Allow(int batches)
    {
        std::lock_guard lock(mutex_);
        allowed_ += batches;
        changed_.notify_all();
    }
    void Pass()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return allowed_ > taken_; });
        ++taken_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int allowed_ = 0;
    int taken_ = 0;
};

class ServerList : public ::testing::Test
{
protected:
    // The program folder and the build settings go back as they were after each test.
    test::ScopedProcessSettings settings_;

    void SetUp() override
    {
        common::SetAppFolder(kData);
        options.probe = [this](const std::vector<std::string>& hosts) {
            gate.Pass();
            std::vector<int> out;
            for (const std::string& host : hosts) out.push_back(rtts.at(host));
            return out;
        };
        options.burst = [this](const std::vector<std::string>& hosts) {
            if (holdBursts) burstGate.Pass();
            std::vector<std::optional<net::BurstFigures>> out;
            for (const std::string& host : hosts)
                out.push_back(bursts.count(host) ? std::optional(bursts.at(host)) : std::nullopt);
            const std::lock_guard lock(burstMutex);
            burstHosts.push_back(hosts);
            return out;
        };
        options.startWorker = [this](std::function<void()> body) {
            workers.emplace_back([this, body = std::move(body)] {
                body();
                ++finishedWorkers;
            });
        };
    }
    void TearDown() override
    {
        gate.Allow(1000);
        burstGate.Allow(1000);
        // The worker's last message waits for this thread: keep it turning while they end.
        test::ProcessUntil([this] { return finishedWorkers == workers.size(); });
        for (std::thread& worker : workers) worker.join();
    }

    void UseServers(catalog::ServerList servers, int state = catalog::kNetCheckComplete)
    {
        catalog::AddressList addresses;
        for (const auto& record : servers) catalog::MergeAddress(addresses, record.address, 0);
        state_.Catalogue().SetTables(std::move(servers), std::move(addresses));
        state_.Catalogue().SetState(state);
    }

    std::unique_ptr<CDailogIPList> Open(int serviceType, int listingGroup)
    {
        auto dialog =
            std::make_unique<CDailogIPList>(state_, serviceType, listingGroup, "普通会员", options);
        dialog->Create();
        return dialog;
    }

    // The window run modally with `steps` (test::RunModal); left open, it ends with
    // kResultLeftOpen.
    static int Run(CDailogIPList& dialog, const std::function<void(CDailogIPList&)>& steps)
    {
        return test::RunModal(dialog, steps, kResultLeftOpen);
    }

    static QTreeWidget* List(const CDailogIPList& d)
    {
        return d.GetDlgItemAs<QTreeWidget>(resources::kIdcListServers);
    }
    static std::vector<Row> Rows(const CDailogIPList& d)
    {
        std::vector<Row> rows;
        QTreeWidget* list = List(d);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            rows.push_back({item->text(0).toStdString(), item->text(1).toStdString(),
                            item->text(2).toStdString()});
        }
        return rows;
    }
    static void Select(CDailogIPList& d, int row)
    {
        List(d)->setCurrentItem(List(d)->topLevelItem(row));
    }
    static void Click(CDailogIPList& d, int id) { d.GetDlgItemAs<QAbstractButton>(id)->click(); }
    static bool Enabled(const CDailogIPList& d, int id) { return d.GetDlgItem(id)->isEnabled(); }
    static std::vector<FigureCells> Figures(const CDailogIPList& d)
    {
        std::vector<FigureCells> cells;
        QTreeWidget* list = List(d);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            bool alert = true;
            for (int column = 0; column < 5; ++column)
                alert = alert && item->foreground(column).color() == QColor(255, 0, 0) &&
                        item->foreground(column).style() != Qt::NoBrush;
            cells.push_back({item->text(3).toStdString(), item->text(4).toStdString(), alert});
        }
        return cells;
    }
    static QLineEdit* StatusBox(const CDailogIPList& d)
    {
        return d.GetDlgItemAs<QLineEdit>(resources::kIdcEditRefreshStatus);
    }

    session::ClientState state_;
    ServerListOptions options;
    BatchGate gate;
    std::map<std::string, int> rtts;
    BatchGate burstGate;
    bool holdBursts = false;  // the bursts wait for burstGate
    std::map<std::string, net::BurstFigures> bursts;
    std::mutex burstMutex;
    std::vector<std::vector<std::string>> burstHosts;
    std::vector<std::thread> workers;
    std::atomic<std::size_t> finishedWorkers{0};
    test::MessageBoxRecorder recorder;
    std::vector<ShownBox>& boxes = recorder.boxes;
};

inline catalog::ServerList FourLines()
{
    return {{"上海电信", "10.0.0.1", "1,2,3", "3", 18},
            {"广州联通", "10.0.0.2", "23", "3", 27},
            {"北京移动", "10.0.0.3", "2", "19", 250},
            {"香港", "10.0.0.4", "1", "3", 1000}};
}

}  // namespace ombrix::windows
