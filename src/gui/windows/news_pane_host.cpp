#include "gui/windows/news_pane_host.h"

#include "core/common/app_paths.h"
#include "gui/framework/child_process_end.h"
#include "gui/windows/news_link_pane.h"
#include "gui/windows/news_view_loader.h"

#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace ombrix::windows {
namespace {

constexpr const char* kProgramName = "ombrix-news";
// Longer lines are no answer of the program's; they are dropped.
constexpr qsizetype kLongestLine = 4096;

// The id of a line "window ID" (0x and hexadecimal digits, or decimal digits); 0 for any other
// line.
WId WindowIdOf(const QByteArray& line)
{
    static const QByteArray prefix("window ");
    if (!line.startsWith(prefix)) return 0;
    bool ok = false;
    const qulonglong id = line.mid(prefix.size()).toULongLong(&ok, 0);
    return ok ? static_cast<WId>(id) : 0;
}

}  // namespace

NewsPaneKind NewsPaneKindFor(std::string_view platform)
{
    // Only X lets a window of another program into ours.
    if (platform == "xcb") return NewsPaneKind::Program;
    // "wayland", "wayland-egl", ...
    if (platform.substr(0, 7) == "wayland") return NewsPaneKind::InProcess;
    return NewsPaneKind::Link;
}

NewsPaneHost::NewsPaneHost(QWidget* parent, const QRect& area, std::string url,
                           NewsPaneHostOptions options)
    : QWidget(parent),
      url_(std::move(url)),
      options_(std::move(options)),
      layout_(new QVBoxLayout(this)),
      kind_(NewsPaneKindFor(options_.platform.empty()
                                ? QGuiApplication::platformName().toStdString()
                                : options_.platform))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    setGeometry(area);
    show();
    if (kind_ == NewsPaneKind::Link) ShowLink();
    // Otherwise the program starts, or the view is made, once the window around the host has
    // been painted.
}

NewsPaneHost::~NewsPaneHost()
{
    ReleaseWindow();
    framework::EndChildProcess(std::move(process_), options_.endGrace);
}

void NewsPaneHost::ReleaseWindow()
{
    // The program's window leaves ours at once, hidden and back on the root window, so that it
    // is not destroyed with our window while the program may still draw into it. Only our
    // object for it is deleted; the window is the program's.
    if (window_) {
        window_->hide();
        window_->setParent(nullptr);
        delete window_.data();
    }
    delete container_.data();
}

qint64 NewsPaneHost::ProcessId() const
{
    return process_ ? process_->processId() : 0;
}

void NewsPaneHost::Start()
{
    if (kind_ == NewsPaneKind::InProcess) {
        MakeView();
        return;
    }
    if (state_ != State::Starting || process_) return;
    process_ = std::make_unique<QProcess>();
    QProcess* process = process_.get();
    process->setProgram(QString::fromStdString(
        options_.program.empty() ? common::InstalledFolder() + kProgramName : options_.program));
    process->setArguments({QString::fromStdString(url_)});
    // Its window must be an X window like ours, whatever else the desktop offers.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process->setProcessEnvironment(environment);
    // Its diagnostics go where ours go; its standard output holds its answers.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::readyReadStandardOutput, this, &NewsPaneHost::ReadOutput);
    // A program that cannot start, breaks down or ends leaves no page to show.
    connect(process, &QProcess::errorOccurred, this, &NewsPaneHost::ShowLink);
    connect(process, &QProcess::finished, this, &NewsPaneHost::ShowLink);
    QTimer::singleShot(options_.windowWait, this, [this] {
        if (state_ == State::Starting) ShowLink();
    });
    process->start();
}

void NewsPaneHost::MakeView()
{
    if (state_ != State::Starting || view_) return;
    QWidget* view =
        options_.createView ? options_.createView(this, url_) : CreateInProcessNewsView(this, url_);
    if (!view) {
        ShowLink();
        return;
    }
    view_ = view;
    layout_->addWidget(view);
    view->show();
    state_ = State::InProcess;
    emit stateChanged(state_);
}

void NewsPaneHost::ReadOutput()
{
    if (!process_) return;
    output_ += process_->readAllStandardOutput();
    while (state_ == State::Starting) {
        const qsizetype end = output_.indexOf('\n');
        if (end < 0) break;
        const QByteArray line = output_.left(end).trimmed();
        output_.remove(0, end + 1);
        if (line == "unavailable") {
            ShowLink();
        } else if (const WId id = WindowIdOf(line)) {
            Embed(id);
        }
    }
    // Once the window is known, whatever else the program prints is not read.
    if (state_ != State::Starting || output_.size() > kLongestLine) output_.clear();
}

void NewsPaneHost::Embed(WId id)
{
    QWindow* window = QWindow::fromWinId(id);
    if (!window) {
        ShowLink();
        return;
    }
    window_ = window;
    // The container owns the window and keeps it at its own size.
    container_ = QWidget::createWindowContainer(window, this);
    layout_->addWidget(container_);
    state_ = State::Embedded;
    container_->show();
    QTimer::singleShot(0, this, &NewsPaneHost::SendShowWhenPlaced);
    emit stateChanged(state_);
}

void NewsPaneHost::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The program and its engine take the processors for a while: the window is on screen
    // first.
    if (startPosted_ || state_ != State::Starting) return;
    startPosted_ = true;
    QTimer::singleShot(0, this, &NewsPaneHost::Start);
}

void NewsPaneHost::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The container takes the window in when it is shown itself, after this event.
    QTimer::singleShot(0, this, &NewsPaneHost::SendShowWhenPlaced);
}

void NewsPaneHost::SendShowWhenPlaced()
{
    if (showSent_ || state_ != State::Embedded || !process_ || !window_ || !container_ ||
        !container_->isVisible() || !window_->isVisible())
        return;
    // The program maps its window when told: our reparenting must have reached the X server by
    // then, or the window would show on the desktop for a moment. The window system's events
    // delivered meanwhile may end the host or its program.
    const QPointer<NewsPaneHost> self(this);
    QGuiApplication::sync();
    if (!self || !process_) return;
    process_->write("show\n");
    showSent_ = true;
}

void NewsPaneHost::ShowLink()
{
    if (state_ == State::Link) return;
    state_ = State::Link;
    ReleaseWindow();
    delete view_.data();
    framework::EndChildProcess(std::move(process_), options_.endGrace);
    output_.clear();
    link_ = new NewsLinkPane(url_, this);
    layout_->addWidget(link_);
    link_->show();
    emit stateChanged(state_);
}

}  // namespace ombrix::windows
