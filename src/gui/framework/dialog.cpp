#include "gui/framework/dialog.h"

#include "core/resources/control_roles.h"
#include "core/resources/dialog_units.h"
#include "gui/framework/control_factory.h"
#include "gui/framework/message_pump.h"
#include "gui/framework/qt_message_port.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

namespace ombrix::framework {
namespace {

// The templates name Windows dialog fonts; here every dialog takes a CJK sans-serif face at the
// size a Chinese desktop shows an 8-point dialog font (12 pixels). WenQuanYi Micro Hei comes
// first: its line fits the 13-pixel height of a one-line static, as the Windows faces do.
QFont DialogFont(const resources::DialogTemplate& t)
{
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(std::max(12, (t.fontPoints * 96 + 36) / 72));
    return font;
}

// A window without an owner (the login window, the main window) is a normal top-level, which
// every window manager lets the user minimise and lists in its task bar or dash; an owned one
// is a dialog over its owner.
Qt::WindowFlags DialogFlags(const resources::DialogTemplate& t, const QWidget* parent)
{
    Qt::WindowFlags flags = parent ? Qt::Dialog : Qt::Window | Qt::WindowMinimizeButtonHint;
    if (t.style & resources::kCaption)
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    else
        flags |= Qt::FramelessWindowHint;
    return flags;
}

std::uintptr_t VirtualKey(const QKeyEvent* e)
{
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return kVkReturn;
    if (key == Qt::Key_Escape) return kVkEscape;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return 0x09;
    if (key == Qt::Key_Space) return 0x20;
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return static_cast<std::uintptr_t>(key);
    return 0;
}

}  // namespace

class CDialog::Target final : public MessageTarget
{
public:
    explicit Target(CDialog& dialog) : dialog_(dialog) {}

    std::intptr_t DeliverMessage(unsigned message, std::uintptr_t wParam,
                                 std::intptr_t lParam) override
    {
        return dialog_.DispatchMessage(message, wParam, lParam);
    }
    void DeliverItemText(int controlId, const std::string& text) override
    {
        dialog_.SetDlgItemText(controlId, text);
    }
    void DeliverItemPos(int controlId, int position) override
    {
        SetControlPos(dialog_.GetDlgItem(controlId), position);
    }
    bool HoldsMessages() const override { return !dialog_.initialised_; }

private:
    CDialog& dialog_;
};

CDialog::CDialog(const resources::DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent, DialogFlags(dialogTemplate, parent)),
      template_(dialogTemplate),
      target_(std::make_unique<Target>(*this))
{
    const resources::PixelRect size = resources::MapDialogRect(template_.rect);
    setFixedSize(size.width, size.height);
    setWindowTitle(QString::fromUtf8(template_.caption));
    setFont(DialogFont(template_));
    OpenPort();
}

CDialog::~CDialog()
{
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    if (port_) port_->Detach();
}

void CDialog::OpenPort()
{
    if (!port_) port_ = std::make_shared<QtMessagePort>(target_.get());
}

WindowHandle CDialog::GetSafeHwnd() const
{
    return port_ ? WindowHandle(port_) : WindowHandle();
}

void CDialog::BuildControls()
{
    for (const resources::ControlTemplate& c : template_.controls) {
        QWidget* w = CreateControl(c, this);
        if (const std::string_view name = resources::AccessibleControlName(template_.id, c.id);
            !name.empty())
            w->setAccessibleName(QString::fromUtf8(name));
        ownedControls_.insert(w);
        AttachControl(w, c.id);
    }
}

void CDialog::AttachControl(QWidget* control, int id)
{
    auto [it, inserted] = controls_.emplace(id, control);
    if (!inserted && !it->second) it->second = control;
    ConnectNotifications(control, this,
                         [this, id](Notification code) { DispatchCommand(id, code); });
}

bool CDialog::Create()
{
    if (!built_) {
        BuildControls();
        built_ = true;
        if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    }
    OpenPort();
    if (initialised_) return true;
    initialising_ = true;
    frameworkFocus_ = OnInitDialog();
    initialising_ = false;
    initialised_ = true;
    if (port_) port_->ReleaseHeld();
    return true;
}

int CDialog::DoModal()
{
    if (QuitRequested()) return -1;
    endRequested_ = false;
    endResult_ = kIdCancel;
    initialised_ = false;
    Create();
    if (!endRequested_ && !QuitRequested()) {
        // A loop of our own rather than exec(): a window may hide itself (into the notification
        // area) and come back without its modal run ending.
        QEventLoop loop;
        modalLoop_ = &loop;
        detail::EnterModalRun(this);
        // The run blocks input to the window's parent (and the parent's own parents) only, as
        // an owned dialog disables its owner: a window without a parent blocks nothing, so the
        // main window's notification-area icon, a window of its own, takes clicks while the
        // main window is on screen.
        setWindowModality(Qt::WindowModal);
        show();
        // Typing goes into the window at once, without a click: it comes to the front with the
        // keyboard where the window's template starts.
        raise();
        activateWindow();
        if (frameworkFocus_)
            if (QWidget* first = FirstFocusControl()) first->setFocus(Qt::ActiveWindowFocusReason);
        loop.exec(QEventLoop::DialogExec);
        detail::LeaveModalRun(this);
        modalLoop_ = nullptr;
    }
    const int result = endResult_;
    DestroyWindow();
    return QuitRequested() ? -1 : result;
}

void CDialog::EndDialog(int result)
{
    endRequested_ = true;
    endResult_ = result;
    setResult(result);
    hide();
    if (modalLoop_) modalLoop_->exit(result);
}

void CDialog::done(int result)
{
    EndDialog(result);
}

void CDialog::DestroyWindow()
{
    hide();
    if (port_) {
        port_->Detach();
        port_.reset();
    }
    initialised_ = false;
}

QWidget* CDialog::GetDlgItem(int id) const
{
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.data();
}

QWidget* CDialog::FirstFocusControl() const
{
    for (const resources::ControlTemplate& c : template_.controls) {
        QWidget* control = GetDlgItem(c.id);
        if (!control || control->isHidden() || !control->isEnabled() ||
            control->focusPolicy() == Qt::NoFocus || resources::IsCaptionButton(template_.id, c.id))
            continue;
        return control;
    }
    return nullptr;
}

bool CDialog::SubclassDlgItem(int id, QWidget* control)
{
    QWidget* old = GetDlgItem(id);
    if (!old || !control) return false;
    if (old == control) return true;
    control->setParent(this);
    control->setFont(old->font());
    control->setGeometry(old->geometry());
    control->setEnabled(old->isEnabled());
    control->setToolTip(old->toolTip());
    if (control->accessibleName().isEmpty()) control->setAccessibleName(old->accessibleName());
    SetControlText(control, ControlText(old));
    SetControlId(control, id);
    control->stackUnder(old);
    QWidget::setTabOrder(old, control);
    control->setVisible(!old->isHidden());
    controls_[id] = control;
    ConnectNotifications(control, this,
                         [this, id](Notification code) { DispatchCommand(id, code); });
    if (ownedControls_.erase(old) > 0) {
        delete old;
    } else {
        old->hide();
        old->setParent(nullptr);
    }
    return true;
}

void CDialog::SetDlgItemText(int id, std::string_view utf8)
{
    if (QWidget* w = GetDlgItem(id)) SetControlText(w, QString::fromUtf8(utf8));
}

std::string CDialog::GetDlgItemText(int id) const
{
    return ControlText(GetDlgItem(id)).toStdString();
}

std::intptr_t CDialog::SendMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return DispatchMessage(message, wParam, lParam);
}

bool CDialog::OnInitDialog()
{
    return true;
}

void CDialog::OnOK()
{
    EndDialog(kIdOk);
}

void CDialog::OnCancel()
{
    EndDialog(kIdCancel);
}

bool CDialog::PreTranslateMessage(const Msg&)
{
    return false;
}

void CDialog::MapCommand(int id, Notification code, CommandHandler handler)
{
    commands_[{id, static_cast<unsigned>(code)}] = std::move(handler);
}

void CDialog::MapMessage(unsigned message, MessageHandler handler)
{
    messages_[message] = std::move(handler);
}

void CDialog::DispatchCommand(int id, Notification code)
{
    auto it = commands_.find({id, static_cast<unsigned>(code)});
    if (it != commands_.end()) {
        // A copy: the handler may change the table.
        CommandHandler handler = it->second;
        handler();
        return;
    }
    if (code != Notification::Clicked) return;
    if (id == kIdOk) OnOK();
    if (id == kIdCancel) OnCancel();
}

std::intptr_t CDialog::DispatchMessage(unsigned message, std::uintptr_t wParam,
                                       std::intptr_t lParam)
{
    auto it = messages_.find(message);
    if (it != messages_.end()) {
        MessageHandler handler = it->second;
        return handler(wParam, lParam);
    }
    if (message == kWmCommand) {
        const int low = static_cast<int>(wParam & 0xFFFFu);
        DispatchCommand(low == 0xFFFF ? resources::kNoControlId : low,
                        static_cast<Notification>((wParam >> 16) & 0xFFFFu));
    }
    return 0;
}

void CDialog::accept()
{
    OnOK();
}

void CDialog::reject()
{
    OnCancel();
}

namespace {

// The modal window that blocks `window`: the innermost modal run among its owned windows.
QWidget* BlockingModalOf(const QWidget* window)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == window) return nullptr;
    for (const QWidget* owner = modal->parentWidget(); owner; owner = owner->parentWidget())
        if (owner == window) return modal;
    return nullptr;
}

}  // namespace

bool CDialog::event(QEvent* e)
{
    // A window manager that does not keep a modal window above its owner (sway) raises the
    // owner on a click, and the modal window, still blocking it, disappears behind it. The modal
    // window asks to be activated; where activation only marks it urgent (sway's default), one
    // of ours is mapped anew, which puts it on top with the keyboard (its modal run goes on).
    if (e->type() == QEvent::WindowActivate) {
        if (QPointer<QWidget> modal = BlockingModalOf(this)) {
            QTimer::singleShot(0, modal, [modal] {
                if (!modal || !modal->isVisible()) return;
                if (qobject_cast<CDialog*>(modal) &&
                    QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
                    modal->hide();
                    modal->show();
                }
                modal->raise();
                modal->activateWindow();
            });
        }
    }
    return QDialog::event(e);
}

bool CDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Keys go to the window's focus control, or to the window when no control has the
        // focus; an unhandled key then climbs to the parents through this filter again, so it
        // is offered only where it starts.
        QWidget* first = focusWidget() ? focusWidget() : this;
        if (widget == first && widget->window() == this) {
            const auto* key = static_cast<QKeyEvent*>(e);
            if (PreTranslateMessage(Msg{widget, kWmKeyDown, VirtualKey(key), 0})) return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace ombrix::framework
