#pragma once
// The news pane where no browser view can show the page (the engine cannot start, the window
// system cannot take in another program's window, the pane's program failed): a plain widget
// with one link to the news page, which opens in the user's browser. The rest of the main
// window goes on as usual.

#include <QWidget>

#include <string>

class QLabel;

namespace ombrix::windows {

class CNewsLinkPane : public QWidget
{
    Q_OBJECT
public:
    CNewsLinkPane(std::string url, QWidget* parent = nullptr);

    const std::string& Url() const { return url_; }
    QLabel* Link() const { return link_; }

private:
    std::string url_;
    QLabel* link_;
};

}  // namespace ombrix::windows
