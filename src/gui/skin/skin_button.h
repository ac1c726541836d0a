#pragma once
// The push button of the skinned windows. It draws itself from four state images cut from one
// strip picture (pressed, normal, hover, disabled, left to right), shows the hover image while
// the pointer rests on it, keeps the standard button's click rule (a click only when released
// over the button), counts a double-click as a second press, and may draw a 3-D edge.

#include <QImage>
#include <QPushButton>

#include <cstdint>
#include <string_view>

namespace ombrix::skin {

class CSkinButton : public QPushButton
{
    Q_OBJECT
public:
    enum class Face
    {
        Normal,
        Pressed,
        Hover,
        Disabled
    };

    explicit CSkinButton(QWidget* parent = nullptr);

    // Replaces the four state images by those cut from folder + picture name, each width ×
    // height, and sets the edge flag from the low 16 bits of `border` (signed, not 0 = edge).
    // A strip that does not load leaves the button without images.
    void ApplyStrip(std::string_view folder, std::string_view pictureName, int width, int height,
                    int border);
    void SetTip(std::string_view text);

    bool hovering() const { return hovering_; }
    bool pressed() const { return pressed_; }
    bool border() const { return border_; }
    const QImage& StateImage(Face face) const;
    // The face the button shows now.
    Face CurrentFace() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void PaintState(QPainter& painter, const QImage& image) const;
    void DrawEdge(QPainter& painter, bool sunken) const;
    void DrawCaption(QPainter& painter, QRect box, const QColor& color) const;

    bool hovering_ = false;
    bool pressed_ = false;
    bool border_ = false;
    QPoint lastPointer_;
    QImage normal_;
    QImage pushed_;
    QImage disabled_;
    QImage hover_;
    QColor textColor_;
};

}  // namespace ombrix::skin
