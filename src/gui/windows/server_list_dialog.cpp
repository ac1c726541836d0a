#include "gui/windows/server_list_dialog.h"

#include "core/catalog/catalogue_remeasure.h"
#include "core/common/messages.h"
#include "core/common/text.h"
#include "core/net/burst_ping.h"
#include "core/resources/control_ids.h"
#include "core/resources/dialog_resources.h"
#include "core/session/line_figures.h"
#include "core/session/line_list.h"
#include "gui/framework/list_view_style.h"
#include "gui/framework/message_box.h"
#include "gui/framework/message_numbers.h"
#include "gui/windows/alert_colour.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <system_error>
#include <thread>

namespace ombrix::windows {
namespace {

using resources::kIdcButton1;
using resources::kIdcButtonFlush;
using resources::kIdcButtonSelectGame;
using resources::kIdcEditRefreshStatus;
using resources::kIdcListServers;

constexpr std::string_view kSkinFile = "setting.ini";
constexpr std::string_view kSkinName = "ip";
// A row's name, the last line's prefix included.
constexpr std::size_t kRowNameUnits = 99;
// Compared for equality when the status is chosen: 1000 reads as unreachable, 999 as reachable.
constexpr int kUnreachableRoundTrip = 1000;
// The cells of a row, one per column.
enum Cell : int
{
    // The order is the column order on screen. ColumnShare also needs the loss and jitter cells to
    // come last, because it tells the two share tables apart by comparing with kLossCell.
    kNameCell,
    kRoundTripCell,
    kStatusCell,
    kLossCell,
    kJitterCell,
    kCellCount
};
// Shares of the list's client width taken by the columns: the loss and jitter columns take
// theirs, and the first three keep their proportions (0.63 : 0.15 : 0.18) in the rest of the
// 0.96 that they used to share.
constexpr double kFirstShares[] = {0.63, 0.15, 0.18};
constexpr double kFigureShares[] = {0.09, 0.11};

// The shares add up to 0.96 again. The first three shrink by (0.96 - 0.20) / 0.96, so the name
// column gets 0.63 * 0.76 / 0.96 = 0.49875; a list 600 pixels wide gives it 299 pixels, and the
// loss column 0.09 * 600 = 54.
double ColumnShare(int column)
{
    const double first = std::accumulate(std::begin(kFirstShares), std::end(kFirstShares), 0.0);
    const double figures = std::accumulate(std::begin(kFigureShares), std::end(kFigureShares), 0.0);
    if (column >= kLossCell) return kFigureShares[column - kLossCell];
    return kFirstShares[column] * (first - figures) / first;
}

QString RoundTripText(int rtt)
{
    return QString::fromStdString(session::RoundTripText(rtt));
}

QString StatusText(int rtt)
{
    return QString::fromUtf8(rtt == kUnreachableRoundTrip ? common::kUnreachableText
                                                          : common::kReachableText);
}

// The limit counts UTF-16 units, not UTF-8 bytes. The last line's prefix is joined on before the
// cut, so it uses up part of the 99.
QString RowName(std::string_view name)
{
    return QString::fromUtf8(common::CutToUtf16Units(name, kRowNameUnits));
}

// Holds the catalogue's refresh until the worker is done with the tables.
class RefreshHold
{
public:
    // Takes over a claim that TryBeginRefresh has already granted; it makes none itself.
    // Constructing it without that claim would end a refresh that belongs to someone else.
    explicit RefreshHold(catalog::Catalogue& catalogue) : catalogue_(catalogue) {}
    ~RefreshHold() { catalogue_.EndRefresh(); }
    // Not copyable, because a copy would call EndRefresh a second time for one claim.
    RefreshHold(const RefreshHold&) = delete;
    RefreshHold& operator=(const RefreshHold&) = delete;

private:
    catalog::Catalogue& catalogue_;
};

}  // namespace

CDailogIPList::CDailogIPList(session::ClientState& state, int serviceType, int listingGroup,
                             std::string serviceTypeName, ServerListOptions options,
                             QWidget* parent)
    : CSkinDialog(resources::ServerListDialogTemplate(), parent),
      state_(state),
      serviceType_(serviceType),
      listingGroup_(listingGroup),
      serviceTypeName_(std::move(serviceTypeName)),
      options_(std::move(options))
{
    MapClicked(kIdcButton1, [this] { EndDialog(framework::kIdCancel); });
    MapClicked(kIdcButtonSelectGame, [this] { OnChoose(); });
    MapClicked(kIdcButtonFlush, [this] { OnRefresh(); });
    // The two message parameters carry the counts: lines measured so far, then the total. The
    // worker sends messages instead of calling the dialog, since widgets may be touched on the
    // user-interface thread only.
    MapMessage(framework::kWmRefreshProgress, [this](std::uintptr_t measured, std::intptr_t total) {
        OnRefreshProgress(measured, static_cast<std::size_t>(total));
        return std::intptr_t{0};
    });
    MapMessage(framework::kWmRefreshDone, [this](std::uintptr_t, std::intptr_t) {
        OnRefreshDone();
        return std::intptr_t{0};
    });
    MapMessage(framework::kWmBurstDone, [this](std::uintptr_t, std::intptr_t) {
        OnBurstDone();
        return std::intptr_t{0};
    });
}

CDailogIPList::~CDailogIPList()
{
    // Detached first: a worker waiting for its last message to be handled is released with
    // nothing done, and what remains of its work touches only what it holds itself.
    DestroyWindow();
    for (std::thread* thread : {&refreshThread_, &burstThread_})
        if (thread->joinable()) thread->join();
}

void CDailogIPList::StartWorker(std::function<void()> body, std::thread& thread)
{
    if (options_.startWorker) {
        options_.startWorker(std::move(body));
        return;
    }
    if (thread.joinable()) thread.join();
    try {
        thread = std::thread(body);
    } catch (const std::system_error&) {
        // No thread to be had: the work runs here, the window waiting, rather than never.
        body();
    }
}

// The controls must be looked up before the columns and rows are made, because InsertColumns and
// FillList do nothing while list_ is null. Clearing refreshed_ makes Refreshed() speak of this run
// of the dialog alone.
bool CDailogIPList::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    ApplySkin();
    list_ = GetDlgItemAs<QTreeWidget>(kIdcListServers);
    status_ = GetDlgItemAs<QLineEdit>(kIdcEditRefreshStatus);
    if (status_) status_->setReadOnly(true);
    InsertColumns();
    refreshed_ = false;
    FillList();
    return true;
}

void CDailogIPList::ApplySkin()
{
    LoadSkin(kSkinFile, kSkinName);
    // Ties each button's control id and skin key to the member that keeps its pointer, so one loop
    // attaches them. SetRefreshRunning later enables and disables the buttons through these
    // members.
    const struct
    {
        int id;
        const char* key;
        skin::CSkinButton** member;
    } buttons[] = {
        {kIdcButton1, "IDC_BUTTON1", &close_},
        {kIdcButtonSelectGame, "IDC_BUTTON_SelectGame", &choose_},
        {kIdcButtonFlush, "IDC_BUTTON_FLUSH", &refresh_},
    };
    for (const auto& b : buttons) *b.member = AttachSkinButton(b.id, b.key, kSkinFile, kSkinName);
}

void CDailogIPList::InsertColumns()
{
    if (!list_) return;
    list_->setColumnCount(kCellCount);
    list_->setHeaderLabels(
        {QString::fromUtf8(common::kServerNameColumn), QString::fromUtf8(common::kRoundTripColumn),
         QString::fromUtf8(common::kServerStatusColumn), QString::fromUtf8(common::kLossColumn),
         QString::fromUtf8(common::kJitterColumn)});
    // The client area: inside the frame, before any scroll bar.
    const int width = list_->width() - 2 * list_->frameWidth();
    // The cast drops fractions, so the columns can come out a few pixels narrower than their
    // shares but not wider; about 4 % of the width stays free.
    for (int column = 0; column < kCellCount; ++column)
        list_->setColumnWidth(column, static_cast<int>(width * ColumnShare(column)));
    framework::SetListViewExtendedStyle(
        list_, framework::kLvsExFullRowSelect | framework::kLvsExGridLines);
}

// Rebuilds the rows from the table as it is now. It has to run again after a refresh, since the
// indices in rowServers_ hold only for the order they were taken from. Row and record numbers
// differ: with the last line at index 4 of six listed records, rowServers_ becomes 4, 0, 1, 2, 3,
// 4, 5.
void CDailogIPList::FillList()
{
    rowServers_.clear();
    rowNames_.clear();
    if (!list_) return;
    list_->clear();
    const catalog::ServerList servers = state_.Catalogue().Servers();
    // The one place that adds a row, so the item and its entries in both arrays stay at the same
    // position. The name stored is the record's own, without prefix or cut, because the figures
    // are looked up by it.
    const auto addRow = [&](const QString& name, int rtt, const QString& status, int index) {
        new QTreeWidgetItem(list_, {name, RoundTripText(rtt), status});
        rowServers_.push_back(index);
        rowNames_.push_back(servers[static_cast<std::size_t>(index)].name);
    };

    const std::string& lastName = state_.lastLine.name;
    if (!lastName.empty()) {
        const auto last = std::find_if(servers.begin(), servers.end(),
                                       [&](const auto& record) { return record.name == lastName; });
        // A last line that is no longer in the catalogue gets no row. One that is found skips the
        // group test and shows as reachable whatever its round-trip; it appears a second time in
        // its normal place if the group allows it.
        if (last != servers.end()) {
            addRow(RowName(std::string(common::kLastLineRowPrefix) + last->name), last->rtt,
                   QString::fromUtf8(common::kReachableText),
                   static_cast<int>(last - servers.begin()));
        }
    }
    for (std::size_t i = 0; i < servers.size(); ++i) {
        const catalog::ServerRecord& record = servers[i];
        if (!session::TierAllows(listingGroup_, record.groups)) continue;
        addRow(RowName(record.name), record.rtt, StatusText(record.rtt), static_cast<int>(i));
    }
    FillFigures();
}

// Touches only the figure cells and the colours, so the selection survives when a burst ends. A
// line without figures gets empty cells.
void CDailogIPList::FillFigures()
{
    if (!list_) return;
    const session::LineFigures& known = state_.Figures();
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        if (static_cast<std::size_t>(row) >= rowNames_.size()) break;
        const std::optional<net::BurstFigures> figures =
            known.Find(rowNames_[static_cast<std::size_t>(row)]);
        item->setText(kLossCell,
                      figures ? QString::fromStdString(session::LossText(*figures)) : QString());
        item->setText(kJitterCell,
                      figures ? QString::fromStdString(session::JitterText(*figures)) : QString());
        const bool poor = figures && session::IsPoorLine(*figures);
        // The empty QVariant matters as much as the colour: it takes the alert colour off a line
        // that was poor before and is not now.
        for (int column = 0; column < kCellCount; ++column)
            item->setData(column, Qt::ForegroundRole, poor ? QVariant(AlertColour()) : QVariant());
    }
}

void CDailogIPList::OnChoose()
{
    int row = -1;
    if (list_ && list_->selectionModel()) {
        // The selection model promises no order for the selected rows, so the smallest row number
        // is searched for; with rows 5 and 2 selected, row 2 is taken.
        for (const QModelIndex& index : list_->selectionModel()->selectedRows())
            if (row < 0 || index.row() < row) row = index.row();
    }
    if (row < 0 || static_cast<std::size_t>(row) >= rowServers_.size()) {
        framework::ShowMessageBox(this, common::kChooseServerText, common::MessageIcon::Warning,
                                  common::MessageButtons::Ok, common::kWarningCaption);
        return;
    }
    // Stored before the tier is tested, so the value counts as a choice only once the dialog has
    // closed through OnOK.
    selectedServer_ = rowServers_[static_cast<std::size_t>(row)];
    const catalog::ServerList servers = state_.Catalogue().Servers();
    const auto index = static_cast<std::size_t>(selectedServer_);
    // Listing tests the record's groups, choosing tests its tiers, so a line can be visible and
    // still be refused. The index is checked against a new copy of the table; an index past its
    // end gets the same refusal, and the dialog stays open.
    if (index < servers.size() && session::TierAllows(serviceType_, servers[index].tiers)) {
        OnOK();
        return;
    }
    const std::string refusal = std::string(common::kTierRefusedPrefix) + serviceTypeName_ +
                                std::string(common::kTierRefusedSuffix);
    framework::ShowMessageBox(this, refusal);
}

void CDailogIPList::OnRefresh()
{
    if (refreshing_ || bursting_) return;
    // Another refresh, or the login's measurement, still writes the tables: nothing starts,
    // and the status box says why.
    if (!state_.Catalogue().TryBeginRefresh()) {
        if (status_) {
            status_->setEnabled(true);
            status_->setText(QString::fromUtf8(common::kRefreshBusyText));
            status_->setVisible(true);
        }
        return;
    }

    SetRefreshRunning(true);
    refreshed_ = true;

    const framework::WindowHandle window = GetSafeHwnd();
    auto body = [catalogue = state_.SharedCatalogue(), probe = options_.probe, window] {
        {
            const RefreshHold hold(*catalogue);
            catalog::RemeasureCatalogue(
                *catalogue, probe, [&window](std::size_t measured, std::size_t total) {
                    window.PostMessage(framework::kWmRefreshProgress, measured,
                                       static_cast<std::intptr_t>(total));
                });
        }
        window.SendMessage(framework::kWmRefreshDone);
    };
    StartWorker(std::move(body), refreshThread_);
}

void CDailogIPList::OnRefreshProgress(std::size_t measured, std::size_t total)
{
    // Progress is posted and may be handled after the end was reported; dropping it then keeps it
    // from overwriting the burst's note.
    if (!refreshing_ || !status_) return;
    char text[128];
    std::snprintf(text, sizeof text, common::kRefreshProgressFormat, measured, total);
    status_->setText(QString::fromUtf8(text));
}

// The order counts. FillList gives StartBurst the rows of the new table, and StartBurst disables
// the refresh button again after SetRefreshRunning has enabled it.
void CDailogIPList::OnRefreshDone()
{
    if (!refreshing_) return;
    SetRefreshRunning(false);
    FillList();
    StartBurst();
}

void CDailogIPList::StartBurst()
{
    if (bursting_ || rowNames_.empty()) return;
    // One burst per address, however many rows share it.
    const catalog::ServerList servers = state_.Catalogue().Servers();
    std::vector<std::string> hosts;
    std::vector<std::size_t> rowHost;
    for (int index : rowServers_) {
        const std::string& address = servers[static_cast<std::size_t>(index)].address;
        const auto found = std::find(hosts.begin(), hosts.end(), address);
        rowHost.push_back(static_cast<std::size_t>(found - hosts.begin()));
        if (found == hosts.end()) hosts.push_back(address);
    }

    SetBurstRunning(true);
    // The worker keeps the figures alive and reaches the window only through its handle: a
    // window closed meanwhile misses the message, and the figures stay for the main window.
    auto body = [figures = state_.SharedFigures(), burst = options_.burst, window = GetSafeHwnd(),
                 names = rowNames_, hosts = std::move(hosts), rowHost = std::move(rowHost)] {
        const std::vector<std::optional<net::BurstFigures>> measured =
            burst ? burst(hosts) : net::PingHostsBurst(hosts, net::BurstSettings{});
        std::vector<std::optional<net::BurstFigures>> perRow;
        for (std::size_t host : rowHost)
            perRow.push_back(host < measured.size() ? measured[host] : std::nullopt);
        figures->Store(names, perRow);
        window.SendMessage(framework::kWmBurstDone);
    };
    StartWorker(std::move(body), burstThread_);
}

void CDailogIPList::OnBurstDone()
{
    if (!bursting_) return;
    SetBurstRunning(false);
    FillFigures();
}

// Leaves the list and the other two buttons alone, so a line can be chosen or the dialog closed
// while the burst runs.
void CDailogIPList::SetBurstRunning(bool running)
{
    bursting_ = running;
    if (status_) {
        // A note while the burst runs; then the box is as the refresh left it.
        status_->setEnabled(running);
        status_->setText(
            QString::fromUtf8(running ? common::kBurstRunningText : common::kRefreshDoneText));
        status_->setVisible(running);
    }
    if (refresh_) refresh_->setEnabled(!running);
}

// Locks the list and all three buttons, because the rows still show the order from before the
// measurement and are rebuilt at its end. The null checks allow for a control or button that was
// not found.
void CDailogIPList::SetRefreshRunning(bool running)
{
    refreshing_ = running;
    if (status_) {
        // The box shows the progress while the measurement runs.
        status_->setEnabled(running);
        status_->setText(
            QString::fromUtf8(running ? common::kRefreshingText : common::kRefreshDoneText));
        status_->setVisible(running);
    }
    if (list_) list_->setEnabled(!running);
    for (skin::CSkinButton* button : {close_, choose_, refresh_})
        if (button) button->setEnabled(!running);
}

// Only the measurement holds the dialog open; a running burst does not.
void CDailogIPList::OnCancel()
{
    if (refreshing_) return;
    CSkinDialog::OnCancel();
}

}  // namespace ombrix::windows
