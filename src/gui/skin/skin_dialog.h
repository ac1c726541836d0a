#pragma once
// The base of the skinned windows: a picture as background, an outline cut from a mask picture
// (exact magenta is outside; a window shape on X11, transparency and the input region on
// Wayland), moved by dragging its free surface, Return and Escape swallowed for every control,
// and skinned buttons placed and dressed from the skin layout file.

#include "gui/framework/dialog.h"
#include "gui/skin/outline_mode.h"

#include <QImage>
#include <QPoint>
#include <QRegion>

#include <optional>

#include <string_view>

namespace ombrix::skin {

class CSkinButton;

inline constexpr std::string_view kDefaultSkinPicture = "image\\background.bmp";

class CSkinDialog : public framework::CDialog
{
    Q_OBJECT
public:
    explicit CSkinDialog(const resources::DialogTemplate& dialogTemplate,
                         QWidget* parent = nullptr);

    // Loads background and mask of skin `skinName` from the layout file in the program folder
    // and applies the outline. Nothing happens for an empty file name.
    void LoadSkin(std::string_view fileName, std::string_view skinName);
    // Gives the button its tooltip, state images, position and size from its key in section
    // skinName + "_buttons". A value that stops before the height field leaves the button where
    // it is, with its strip cut at its present size.
    void LayoutSkinButton(CSkinButton& button, std::string_view key, std::string_view fileName,
                          std::string_view skinName);
    // Puts a new skinned button in the place of control `id` and lays it out from `key`; the
    // window owns it.
    CSkinButton* AttachSkinButton(int id, std::string_view key, std::string_view fileName,
                                  std::string_view skinName);

    const QImage& background() const { return background_; }

    // The platform's mode unless told otherwise; set before the window is first shown and
    // before LoadSkin.
    void UseOutlineMode(OutlineMode mode);
    OutlineMode outlineMode() const { return outlineMode_; }

protected:
    bool PreTranslateMessage(const framework::Msg& msg) override;
    // Paints the background picture, unscaled, at the top-left corner.
    virtual void OnEraseBkgnd(QPainter& painter);
    // Starts moving the window with the pointer.
    virtual void OnLButtonDown(const QPoint& point);
    // Called once from the event loop after the window's first paint has been handed to the
    // screen: the place for work the window does not need in order to be seen.
    virtual void OnFirstPainted() {}

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The window's shape from its mask picture's outline; nothing: no mask.
    void ApplyOutline(const std::optional<QRegion>& outline);

    QImage background_;
    OutlineMode outlineMode_ = OutlineMode::Shape;
    // The outline as applied; nothing: no mask, the whole window is painted.
    std::optional<QRegion> outline_;
    // Moving by hand, where the window system offers no move of its own.
    bool moving_ = false;
    bool painted_ = false;
    QPoint moveStartPointer_;
    QPoint moveStartWindow_;
};

}  // namespace ombrix::skin
