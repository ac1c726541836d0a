#include "gui/windows/news_link_pane.h"

#include "core/common/messages.h"
#include "gui/windows/web_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace ombrix::windows {

NewsLinkPane::NewsLinkPane(std::string url, QWidget* parent, std::string_view note)
    : QWidget(parent), url_(std::move(url)), link_(new QLabel(this))
{
    const QString address = QString::fromStdString(url_);
    const QString text = QString::fromUtf8(common::kNewsLinkText);
    link_->setTextFormat(Qt::RichText);
    link_->setText(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), text.toHtmlEscaped()));
    link_->setToolTip(address);
    link_->setAlignment(Qt::AlignCenter);
    link_->setWordWrap(true);
    // The label only reports the click; the page opens the way every web link of the client
    // does.
    link_->setOpenExternalLinks(false);
    link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link_, &QLabel::linkActivated, this, [this] { OpenWebPage(url_); });
    // A pane of its own, blank like a page: whatever the window draws in its place stays
    // hidden behind it.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(link_);
    if (!note.empty()) {
        note_ = new QLabel(this);
        note_->setTextFormat(Qt::PlainText);
        note_->setText(QString::fromUtf8(note));
        note_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        note_->setWordWrap(true);
        layout->addWidget(note_);
    }
}

}  // namespace ombrix::windows
