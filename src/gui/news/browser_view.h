#pragma once
// CHtmlWeb, the main window's news pane: a browser view (QtWebEngine) filling the widget. It
// adds a default address and nothing else: links, the context menu and everything the user
// does inside are the view's own behaviour. All panes share the default profile, and a pane's
// page goes with it, so destroying the pane ends its renderer process.

#include <QWidget>

#include <string_view>

class QWebEngineView;

namespace ombrix::news {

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

    QWebEngineView* View() const { return view_; }

    // Panes that exist now, in the whole process.
    static int LiveCount();

private:
    QWebEngineView* view_;
};

}  // namespace ombrix::news
