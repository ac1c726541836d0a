#pragma once
// The news pane where no browser view can show the page (the engine cannot start, the window
// system cannot take in another program's window, the pane's program failed): a plain widget
// with one link to the news page, which opens in the user's browser. The rest of the main
// window goes on as usual.

#include <QWidget>

#include <string>
#include <string_view>

class QLabel;

namespace ombrix::windows {

class NewsLinkPane : public QWidget
{
    Q_OBJECT
public:
    // `note`, when not empty, is a line under the link saying why the page itself is missing.
    NewsLinkPane(std::string url, QWidget* parent = nullptr, std::string_view note = {});

    const std::string& Url() const { return url_; }
    QLabel* Link() const { return link_; }
    QLabel* Note() const { return note_; }

private:
    std::string url_;
    QLabel* link_;
    QLabel* note_ = nullptr;
};

}  // namespace ombrix::windows
