#pragma once
// The list box control: a QListWidget that tells selection changes made by the user (mouse or
// keyboard) apart from those the program makes, as the classic list box notifies only the
// former.

#include <QListWidget>

namespace ombrix::framework {

class ListBoxWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit ListBoxWidget(QWidget* parent = nullptr);

signals:
    void userSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnCurrentRowChanged();

    int userInput_ = 0;  // depth of user input being handled
};

}  // namespace ombrix::framework
