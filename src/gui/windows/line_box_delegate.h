#pragma once
// Draws the entries of the main window's line box: a line's name, and at its right what the
// client state knows of the line (its round-trip, and its loss when there was some). The
// entries' text stays the bare name, which is what the connect step resolves.

#include "core/session/client_state.h"

#include <QStyledItemDelegate>

namespace ombrix::windows {

class LineBoxDelegate final : public QStyledItemDelegate
{
public:
    explicit LineBoxDelegate(const session::ClientState& state, QObject* parent = nullptr);

    // The figures drawn beside the line `name`; empty when no record has that name.
    QString FiguresText(const QString& name) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const session::ClientState& state_;
};

}  // namespace ombrix::windows
