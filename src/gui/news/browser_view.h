#pragma once
// CHtmlWeb, the main window's news pane: a browser view (QtWebEngine) filling the widget. It
// adds a default address and keeps the page on web pages (NewsPage): a link elsewhere is
// refused, one for a new window opens in the user's browser when the user clicked it (the pane
// tells the page of each click in the view); the context menu and the rest are
// the view's own behaviour. Each pane has a profile of its own, off the record like the default
// one, and its page and profile go with it, so destroying the pane ends its renderer process and
// frees what the engine kept for the profile (in a client that shows the pane in its own process,
// the engine itself stays loaded). A page that cannot be
// loaded (no name, no answer, an HTTP error) shows the pane's own Chinese link to the news page
// instead of the engine's error page; the next page that loads brings the view back.

#include <QWidget>

#include <string>
#include <string_view>
#include <utility>

class QStackedLayout;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

namespace ombrix::windows {
class NewsLinkPane;
}

namespace ombrix::news {

class NewsPage;

class CHtmlWeb : public QWidget
{
    Q_OBJECT
public:
    explicit CHtmlWeb(QWidget* parent = nullptr);
    ~CHtmlWeb() override;
    CHtmlWeb(const CHtmlWeb&) = delete;
    CHtmlWeb& operator=(const CHtmlWeb&) = delete;

    // Navigates to the address; an empty one means the news page of the build settings.
    void ShowPage(std::string_view url);
    // The page that the fallback's link opens; the news page of the build settings until set.
    void SetLinkPage(std::string url) { linkPage_ = std::move(url); }

    QWebEngineView* View() const { return view_; }
    // The link shown in the view's place while the page cannot be loaded; nullptr until then.
    windows::NewsLinkPane* Fallback() const { return fallback_; }
    // True while the fallback stands in for the view.
    bool ShowsFallback() const;

    // Panes that exist now, in the whole process.
    static int LiveCount();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnLoading(const QWebEngineLoadingInfo& info);

    QStackedLayout* stack_;
    QWebEngineProfile* profile_;  // deleted after the view and its page
    QWebEngineView* view_;
    NewsPage* page_;  // owned by the view
    windows::NewsLinkPane* fallback_ = nullptr;
    std::string linkPage_;
};

}  // namespace ombrix::news
