/*
 * Draws a line's name at the left of its row and its figures at the right, looking the figures up
 * by the row's text on each call. Painting and size hint both go through FiguresText and use the
 * same gap, so the width asked for matches what is drawn. A row without figures is left entirely
 * to the base class. The client state is held by reference and must outlive the delegate.
 */
#include "gui/windows/line_box_delegate.h"

#include "core/session/line_figures.h"
#include "gui/windows/alert_colour.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace ombrix::windows {
namespace {

// Room between the name and its figures, in widths of a space.
constexpr int kGapSpaces = 3;

}  // namespace

LineBoxDelegate::LineBoxDelegate(const session::ClientState& state, QObject* parent)
    : QStyledItemDelegate(parent), state_(state)
{}

// The name is the key twice: it must equal a catalogue record's name exactly, and it then finds
// the measured figures, which are combined with the record's own round-trip.
QString LineBoxDelegate::FiguresText(const QString& name) const
{
    const std::string line = name.toStdString();
    // Held in a local because the iterator found below points into it.
    const catalogue::ServerList servers = state_.Catalogue().Servers();
    const auto record =
        std::find_if(servers.begin(), servers.end(),
                     [&](const catalogue::ServerRecord& r) { return r.name == line; });
    if (record == servers.end()) return {};
    return QString::fromStdString(
        session::LineFiguresText(record->rtt, state_.Figures().Find(line)));
}

void LineBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QString name = item.text;
    const QString figures = FiguresText(name);
    if (figures.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The row as the style draws it, without its text; then the name at the left and the
    // figures at the right of the row, inside the margins the style gives an item's text.
    QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    // With the text emptied, the style still draws the background and selection; otherwise the
    // name would be drawn twice.
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
    const QRect text = item.rect.adjusted(margin, 0, -margin, 0);
    const QFontMetrics metrics(item.font);
    const int figuresWidth = metrics.horizontalAdvance(figures);
    const int gap = metrics.horizontalAdvance(QLatin1Char(' ')) * kGapSpaces;
    // The figures keep their full width and the name gets the rest. With 200 pixels for text,
    // figures of 60 and a space of 4, the gap is 12 and the name gets 128. Figures wider than the
    // row would make this negative, hence the floor of 0.
    const int nameWidth = std::max(0, text.width() - figuresWidth - gap);

    const bool selected = (item.state & QStyle::State_Selected) != 0;
    const QColor textColour =
        item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const std::optional<net::BurstFigures> known = state_.Figures().Find(name.toStdString());
    const bool poor = known && session::IsPoorLine(*known);

    painter->save();
    painter->setFont(item.font);
    painter->setPen(textColour);
    painter->drawText(QRect(text.left(), text.top(), nameWidth, text.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(name, Qt::ElideRight, nameWidth));
    // A poor line's figures take the alert colour only while the row is not selected; on the
    // highlight they keep the highlighted text colour.
    painter->setPen(poor && !selected ? AlertColour() : textColour);
    painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, figures);
    painter->restore();
}

QSize LineBoxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString figures = FiguresText(index.data(Qt::DisplayRole).toString());
    if (!figures.isEmpty()) {
        const QFontMetrics metrics(option.font);
        size.rwidth() += metrics.horizontalAdvance(figures) +
                         metrics.horizontalAdvance(QLatin1Char(' ')) * kGapSpaces;
    }
    return size;
}

}  // namespace ombrix::windows
