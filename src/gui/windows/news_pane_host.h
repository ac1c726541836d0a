#pragma once
// NewsPaneHost, the main window's news pane. On X it keeps the browser engine out of the client:
// it starts the program ombrix-news, which makes the browser view in a process of its own and
// names its X window, and takes that window in, filling the host. Wayland lets no program's
// window into another's, so there the host makes the browser view in the client's own process
// (CreateInProcessNewsView, the view's module loaded with the first one). Where neither can work
// (another window system, the engine unavailable, the program or module missing, the program
// silent for too long or ended) the host shows the link to the news page instead
// (NewsLinkPane). The program starts, or the view is made, once the host has been painted the
// first time, so that the window around it is on screen before the engine takes the
// processors. Nothing here waits on the user-interface thread: the program's answers arrive as
// QProcess signals. Destroying the host ends the program (standard input closed, then SIGTERM,
// then SIGKILL) without waiting for it, or destroys the view with its page and renderer.

#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QVBoxLayout;

namespace ombrix::windows {

class NewsLinkPane;

// How the pane shows the page on a window system (Qt's platform name).
enum class NewsPaneKind
{
    Program,    // ombrix-news's window taken in (X)
    InProcess,  // the browser view in this process (Wayland)
    Link        // the link only (offscreen and the rest)
};
NewsPaneKind NewsPaneKindFor(std::string_view platform);

struct NewsPaneHostOptions
{
    // The pane's program; empty: ombrix-news of the installed folder (common::InstalledFolder()),
    // never of the per-user folder that may stand in as AppFolder.
    std::string program;
    // How long the program may take to name its window before the link is shown instead.
    std::chrono::milliseconds windowWait = std::chrono::seconds(8);
    // How long the program gets to end after its input is closed, and again after SIGTERM.
    std::chrono::milliseconds endGrace = std::chrono::seconds(2);
    // Qt's platform name that decides the kind of pane; empty: the application's.
    std::string platform = {};
    // Makes the in-process browser view, a child of `parent` loading `url`, or nullptr when it
    // cannot; empty: CreateInProcessNewsView.
    std::function<QWidget*(QWidget* parent, const std::string& url)> createView = {};
};

class NewsPaneHost : public QWidget
{
    Q_OBJECT
public:
    enum class State
    {
        Starting,   // the program has not started or not named its window yet, or the view is
                    // not made yet
        Embedded,   // its window is in the host and has been told to show itself
        InProcess,  // the browser view of this process fills the host
        Link        // the link to the page; no program runs for this host
    };

    // A visible child of `parent` at `area`, showing `url`.
    NewsPaneHost(QWidget* parent, const QRect& area, std::string url,
                 NewsPaneHostOptions options = {});
    ~NewsPaneHost() override;
    NewsPaneHost(const NewsPaneHost&) = delete;
    NewsPaneHost& operator=(const NewsPaneHost&) = delete;

    State CurrentState() const { return state_; }
    const std::string& Url() const { return url_; }
    // The program's process id while it runs for this host; 0 otherwise.
    qint64 ProcessId() const;
    // The program's window while it is embedded.
    QWindow* EmbeddedWindow() const { return window_; }
    // The link while it is shown.
    NewsLinkPane* LinkPane() const { return link_; }
    // The in-process browser view while it is shown.
    QWidget* InProcessView() const { return view_; }

signals:
    void stateChanged(ombrix::windows::NewsPaneHost::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Start();
    void MakeView();
    void ReadOutput();
    void Embed(WId id);
    void SendShowWhenPlaced();
    void ShowLink();
    void ReleaseWindow();

    std::string url_;
    NewsPaneHostOptions options_;
    State state_ = State::Starting;
    QVBoxLayout* layout_;
    std::unique_ptr<QProcess> process_;
    QByteArray output_;
    QPointer<QWindow> window_;
    QPointer<QWidget> container_;
    NewsLinkPane* link_ = nullptr;
    QPointer<QWidget> view_;
    NewsPaneKind kind_;
    bool startPosted_ = false;
    bool showSent_ = false;
};

}  // namespace ombrix::windows
