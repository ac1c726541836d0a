#pragma once
// The list box control: a QListWidget that tells selection changes made by the user (mouse or
// keyboard) apart from those the program makes, as the classic list box notifies only the
// former. A press on the line that is already selected counts as the user's selection too, so
// the line the program selected can be picked with the mouse. A sorted box keeps the lines
// added with AddString in the collation order of core/platform/text_collation.h.

#include <QListWidget>

namespace ombrix::framework {

class ListBoxWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit ListBoxWidget(QWidget* parent = nullptr);

    // Adds a line, in its sorted place when the box sorts, else at the end; returns its row.
    int AddString(const QString& text);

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
