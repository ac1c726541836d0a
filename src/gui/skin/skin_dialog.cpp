#include "gui/skin/skin_dialog.h"

#include "core/common/app_paths.h"
#include "core/common/messages.h"
#include "gui/skin/button_layout.h"
#include "gui/skin/ini_file.h"
#include "gui/skin/skin_bitmap.h"
#include "gui/skin/skin_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace ombrix::skin {
namespace {

// Values read from the layout file are cut to 255 UTF-16 units.
constexpr std::size_t kValueCapacity = 256;

}  // namespace

CSkinDialog::CSkinDialog(const resources::DialogTemplate& dialogTemplate, QWidget* parent)
    : framework::CDialog(dialogTemplate, parent)
{
    UseOutlineMode(CurrentOutlineMode());
    // The skinned windows have no caption of their own; the window list and the compositor
    // name them after the program instead of Qt's application name.
    if (windowTitle().isEmpty()) setWindowTitle(QString::fromUtf8(common::kClientTitle));
}

void CSkinDialog::UseOutlineMode(OutlineMode mode)
{
    outlineMode_ = mode;
    // The window's surface gets an alpha channel; the parts the outline leaves out are never
    // painted and stay transparent.
    setAttribute(Qt::WA_TranslucentBackground, mode == OutlineMode::Transparency);
}

void CSkinDialog::LoadSkin(std::string_view fileName, std::string_view skinName)
{
    if (fileName.empty()) return;
    IniFile ini;
    ini.SetFile(common::AppFolder(), fileName);
    std::string value;
    ini.GetString(value, kValueCapacity, skinName, "_win", "background", kDefaultSkinPicture);
    background_ = LoadSkinBitmap(common::AppFolder(), value);
    ini.GetString(value, kValueCapacity, skinName, "_win", "mask", kDefaultSkinPicture);
    // Only the mask's outline is kept, not its picture.
    ApplyOutline(LoadSkinOutline(common::AppFolder(), value));
    update();
}

void CSkinDialog::ApplyOutline(const std::optional<QRegion>& outline)
{
    if (!outline) return;
    outline_ = outline;
    // Also in the transparency mode: there the mask is the window's input region, so that a
    // press on a transparent corner reaches the window below.
    if (outline->isEmpty()) {
        // An empty mask would mean "no mask" to Qt; a region beside the window hides it all.
        setMask(QRegion(-1, -1, 1, 1));
        return;
    }
    setMask(*outline);
}

void CSkinDialog::LayoutSkinButton(CSkinButton& button, std::string_view key,
                                   std::string_view fileName, std::string_view skinName)
{
    if (fileName.empty()) return;
    IniFile ini;
    ini.SetFile(common::AppFolder(), fileName);
    std::string value;
    ini.GetString(value, kValueCapacity, skinName, "_buttons", key, "");
    const ButtonLayout layout = ParseButtonLayout(value);
    button.SetTip(layout.tooltip);
    // The strip is cut before the button is resized, so the size to cut at is passed on
    // explicitly: the layout's own when it has geometry, otherwise the button's present one.
    const int width = layout.hasGeometry() ? layout.width : button.width();
    const int height = layout.hasGeometry() ? layout.height : button.height();
    button.ApplyStrip(common::AppFolder(), layout.picture, width, height, layout.borderValue);
    if (layout.hasGeometry()) {
        button.setGeometry(layout.x, layout.y, layout.width, layout.height);
        button.update();
    }
}

CSkinButton* CSkinDialog::AttachSkinButton(int id, std::string_view key, std::string_view fileName,
                                           std::string_view skinName)
{
    auto* button = new CSkinButton(this);
    // The control is replaced before the layout, because a value without geometry keeps the
    // button's current place and size.
    SubclassDlgItem(id, button);
    LayoutSkinButton(*button, key, fileName, skinName);
    return button;
}

bool CSkinDialog::PreTranslateMessage(const framework::Msg& msg)
{
    // Answered before the base class sees the key, so neither Return nor Escape reaches its
    // handling.
    if (msg.message == framework::kWmKeyDown &&
        (msg.wParam == framework::kVkReturn || msg.wParam == framework::kVkEscape))
        return true;
    return framework::CDialog::PreTranslateMessage(msg);
}

void CSkinDialog::OnEraseBkgnd(QPainter& painter)
{
    if (!background_.isNull()) painter.drawImage(QPoint(0, 0), background_);
}

void CSkinDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (outlineMode_ == OutlineMode::Transparency && outline_) painter.setClipRegion(*outline_);
    OnEraseBkgnd(painter);
    if (painted_) return;
    painted_ = true;
    // Queued: it runs after this paint has been flushed to the window.
    QTimer::singleShot(0, this, [this] { OnFirstPainted(); });
}

void CSkinDialog::OnLButtonDown(const QPoint& point)
{
    QWindow* window = windowHandle();
    if (window && window->startSystemMove()) return;
    moving_ = true;
    // Kept in screen coordinates, since local ones would shift as the window moves under the
    // pointer.
    moveStartPointer_ = mapToGlobal(point);
    moveStartWindow_ = pos();
}

void CSkinDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) OnLButtonDown(event->position().toPoint());
    framework::CDialog::mousePressEvent(event);
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (moving_ && (event->buttons() & Qt::LeftButton)) {
        // Measured from the start of the drag, so no error builds up: pointer from (500, 300) to
        // (520, 310) takes a window at (400, 200) to (420, 210).
        move(moveStartWindow_ + (event->globalPosition().toPoint() - moveStartPointer_));
        return;
    }
    framework::CDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) moving_ = false;
    framework::CDialog::mouseReleaseEvent(event);
}

}  // namespace ombrix::skin
