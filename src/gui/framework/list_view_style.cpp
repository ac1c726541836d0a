/*
 * Turns style bits into settings of the tree widget. The row bit picks selection behaviour and
 * focus drawing, the grid bit picks the item delegate, and the whole value is kept as a dynamic
 * property on the list, where the getter finds it.
 */
#include "gui/framework/list_view_style.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVariant>

namespace ombrix::framework {
namespace {

constexpr const char* kStyleProperty = "ombrixListViewStyle";

// Draws every cell as usual, then its right and bottom edge in the palette's mid colour.
class GridLineDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        const QRect r = option.rect;
        // Right and bottom edges only, so neighbouring cells share one line instead of drawing two
        // side by side.
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

}  // namespace

void SetListViewExtendedStyle(QTreeWidget* list, unsigned styles)
{
    if (!list) return;
    const bool fullRow = (styles & kLvsExFullRowSelect) != 0;
    list->setSelectionBehavior(fullRow ? QAbstractItemView::SelectRows
                                       : QAbstractItemView::SelectItems);
    list->setAllColumnsShowFocus(fullRow);

    QAbstractItemDelegate* old = list->itemDelegate();
    const bool hasGrid = dynamic_cast<GridLineDelegate*>(old) != nullptr;
    const bool wantsGrid = (styles & kLvsExGridLines) != 0;
    // Swapped only when the grid bit changes: 0x0021 and then 0x0020 puts a plain delegate back,
    // while 0x0021 twice keeps the one in place.
    if (hasGrid != wantsGrid) {
        if (wantsGrid)
            list->setItemDelegate(new GridLineDelegate(list));
        else
            list->setItemDelegate(new QStyledItemDelegate(list));
        // The view does not own its delegate, so the old one would stay until the list goes. One
        // with another parent is left to its owner.
        if (old && old->parent() == list) old->deleteLater();
    }
    list->setProperty(kStyleProperty, styles);
    list->viewport()->update();
}

unsigned GetListViewExtendedStyle(const QTreeWidget* list)
{
    // A list never given a style has no such property, and the invalid variant reads as 0.
    return list ? list->property(kStyleProperty).toUInt() : 0u;
}

}  // namespace ombrix::framework
