#pragma once
// CDailogIPList, the server list: the lines of the catalogue that the account's line group may
// see, with their round-trips and status, the last connected line as the first row, a new
// measurement of every line on a worker thread followed by an echo burst of the shown lines
// (their loss and jitter), and the choice of a line that the account's service tier may use. The
// main window runs it while no connection is up and reads the chosen record back.

#include "core/catalog/catalogue_refresh.h"
#include "core/catalog/server_table.h"
#include "core/net/burst_probe.h"
#include "core/session/client_state.h"
#include "gui/skin/skin_button.h"
#include "gui/skin/skin_dialog.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QLineEdit;
class QTreeWidget;

namespace ombrix::windows {

// Loss and jitter of a list of addresses, one entry per address (nothing: no address).
using BurstFunction = std::function<std::vector<std::optional<net::BurstFigures>>(
    const std::vector<std::string>& hosts)>;

struct ServerListOptions
{
    // Measures the addresses of a refresh; empty: the ICMP echo probe engine. An injected probe
    // gets the addresses in batches (catalog::kProbeBatchSize), so the progress moves.
    catalog::ProbeFunction probe;
    // Runs the refresh worker; empty: a thread of the dialog's own, which the dialog waits for
    // when it goes. Tests keep the thread to join it.
    catalog::WorkerStarter startWorker;
    // Measures the loss and jitter of the shown lines after a refresh, on a worker started
    // like the refresh's; empty: an echo burst (net::PingHostsBurst) of 10 requests 20 ms apart.
    BurstFunction burst;
};

class CDailogIPList : public skin::CSkinDialog
{
    Q_OBJECT
public:
    // `serviceType` decides which lines may be chosen, `listingGroup` which are listed;
    // `serviceTypeName` is named in the refusal. Values of the login (LoginResult).
    CDailogIPList(session::ClientState& state, int serviceType, int listingGroup,
                  std::string serviceTypeName, ServerListOptions options = {},
                  QWidget* parent = nullptr);
    // Detaches the window from its workers' messages, then waits for them to end.
    ~CDailogIPList() override;
    CDailogIPList(const CDailogIPList&) = delete;
    CDailogIPList& operator=(const CDailogIPList&) = delete;

    // After kIdOk: the chosen record's index in state.Catalogue().Servers(), in the table's
    // order at the moment of the choice. 0 until a line has been chosen.
    int SelectedServer() const { return selectedServer_; }
    // A measurement was started in this dialog (whatever its end): the table has a new order,
    // which the main window writes to seti.dat.
    bool Refreshed() const { return refreshed_; }
    // A measurement runs; the dialog's buttons wait for its end.
    bool RefreshRunning() const { return refreshing_; }
    // The burst after a refresh runs; only the refresh button waits for its end.
    bool BurstRunning() const { return bursting_; }
    // The record index behind each row, in row order.
    const std::vector<int>& RowServers() const { return rowServers_; }

protected:
    bool OnInitDialog() override;
    // Closing the window by other means than its button waits for a running measurement.
    void OnCancel() override;

private:
    void ApplySkin();
    void InsertColumns();
    void FillList();
    void OnChoose();
    void OnRefresh();
    void OnRefreshProgress(std::size_t measured, std::size_t total);
    void OnRefreshDone();
    void SetRefreshRunning(bool running);
    // Runs `body` through options_.startWorker or on `thread`, which it replaces: the thread
    // before it has sent its last message already.
    void StartWorker(std::function<void()> body, std::thread& thread);
    void StartBurst();
    void OnBurstDone();
    void SetBurstRunning(bool running);
    // The loss and jitter columns and the rows' colour, from the client state's figures.
    void FillFigures();

    session::ClientState& state_;
    const int serviceType_;
    const int listingGroup_;
    const std::string serviceTypeName_;
    ServerListOptions options_;

    skin::CSkinButton* close_ = nullptr;
    skin::CSkinButton* choose_ = nullptr;
    skin::CSkinButton* refresh_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLineEdit* status_ = nullptr;

    int selectedServer_ = 0;
    std::vector<int> rowServers_;
    std::vector<std::string> rowNames_;  // the line behind each row, for its figures
    bool refreshed_ = false;
    bool refreshing_ = false;
    bool bursting_ = false;
    // The workers' threads when the dialog starts them itself; joined on destruction.
    std::thread refreshThread_;
    std::thread burstThread_;
};

}  // namespace ombrix::windows
