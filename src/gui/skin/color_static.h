#pragma once
// A static text that paints its own text in a chosen colour and font height over the skinned
// background: Arial (or the system's substitute), centred horizontally from the top, cut at the
// control's edges, never wrapped; line breaks start new lines.

#include <QColor>
#include <QLabel>

namespace ombrix::skin {

class CColorStatic : public QLabel
{
    Q_OBJECT
public:
    explicit CColorStatic(QWidget* parent = nullptr);

    // Takes effect at the next paint; setting the text repaints.
    void SetLabelColor(const QColor& color) { textColor_ = color; }
    QColor labelColor() const { return textColor_; }
    int fontHeight() const { return fontHeight_; }

    // The font the label paints with: cell height fontHeight() pixels.
    QFont LabelFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int fontHeight_ = 16;
    QColor textColor_ = Qt::black;
};

}  // namespace ombrix::skin
