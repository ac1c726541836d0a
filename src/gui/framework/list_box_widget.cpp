#include "gui/framework/list_box_widget.h"

namespace ombrix::framework {
namespace {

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

void ListBoxWidget::mousePressEvent(QMouseEvent* event)
{
    UserInputScope scope(userInput_);
    QListWidget::mousePressEvent(event);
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
