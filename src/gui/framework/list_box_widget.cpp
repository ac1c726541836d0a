/*
 * Separates the user's selection changes from the program's by a depth counter. The mouse and key
 * handlers each raise it while the QListWidget handler runs, and the slot on currentRowChanged
 * emits userSelectionChanged if it is above zero. A press that leaves the row as it was never
 * reaches the slot, so the press handler emits for that case itself.
 */
#include "gui/framework/list_box_widget.h"

#include "core/platform/text_collation.h"

#include <QMouseEvent>

namespace ombrix::framework {
namespace {

// A line that sorts in the collation order rather than by UTF-16 code units.
class CollatedItem final : public QListWidgetItem
{
public:
    explicit CollatedItem(const QString& text) : QListWidgetItem(text) {}

    bool operator<(const QListWidgetItem& other) const override
    {
        return platform::CollatesBefore(text().toStdString(), other.text().toStdString());
    }
};

// A count, not a flag: an input handler nested inside another, such as under a modal loop opened
// by a slot, must not clear the outer one's mark.
class UserInputScope
{
public:
    explicit UserInputScope(int& depth) : depth_(depth) { ++depth_; }
    ~UserInputScope() { --depth_; }
    UserInputScope(const UserInputScope&) = delete;
    UserInputScope& operator=(const UserInputScope&) = delete;

private:
    int& depth_;
};

}  // namespace

ListBoxWidget::ListBoxWidget(QWidget* parent) : QListWidget(parent)
{
    connect(this, &QListWidget::currentRowChanged, this, &ListBoxWidget::OnCurrentRowChanged);
}

int ListBoxWidget::AddString(const QString& text)
{
    auto* item = new CollatedItem(text);
    addItem(item);
    return row(item);
}

void ListBoxWidget::mousePressEvent(QMouseEvent* event)
{
    UserInputScope scope(userInput_);
    const int before = currentRow();
    QListWidget::mousePressEvent(event);
    // With row 2 current, a press on row 5 has already been announced by the slot; a press on row
    // 2 changes nothing and goes on to the emit below.
    if (event->button() != Qt::LeftButton || before < 0 || currentRow() != before) return;
    if (QListWidgetItem* hit = itemAt(event->position().toPoint()); hit && row(hit) == before)
        emit userSelectionChanged();
}

void ListBoxWidget::mouseMoveEvent(QMouseEvent* event)
{
    UserInputScope scope(userInput_);
    QListWidget::mouseMoveEvent(event);
}

void ListBoxWidget::mouseReleaseEvent(QMouseEvent* event)
{
    UserInputScope scope(userInput_);
    QListWidget::mouseReleaseEvent(event);
}

void ListBoxWidget::keyPressEvent(QKeyEvent* event)
{
    UserInputScope scope(userInput_);
    QListWidget::keyPressEvent(event);
}

void ListBoxWidget::OnCurrentRowChanged()
{
    if (userInput_ > 0) emit userSelectionChanged();
}

}  // namespace ombrix::framework
