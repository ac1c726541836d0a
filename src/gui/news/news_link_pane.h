#pragma once
// The news pane where the browser engine cannot start: a plain widget with one link to the news
// page, which opens in the user's browser. The rest of the main window goes on as usual.

#include <QWidget>

#include <string>

class QLabel;

namespace ombrix::news {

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

}  // namespace ombrix::news
