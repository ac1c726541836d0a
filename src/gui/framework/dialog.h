#pragma once
// The dialog base of every window: builds the controls of its template, finds them by
// identifier, runs modally with a result, routes control notifications and window messages to
// the handlers a window maps, and gives worker threads a handle through which they reach it.

#include "core/resources/dialog_template.h"
#include "gui/framework/message_numbers.h"
#include "gui/framework/window_handle.h"

#include <QDialog>
#include <QPointer>

class QEventLoop;

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace ombrix::framework {

class QtMessagePort;

// A message offered to PreTranslateMessage before anything else sees it. Key presses for the
// window (its focus control, or the window itself) arrive as kWmKeyDown with the virtual key
// code in wParam.
struct Msg
{
    QWidget* target = nullptr;
    unsigned message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

class CDialog : public QDialog
{
    Q_OBJECT
public:
    using CommandHandler = std::function<void()>;
    using MessageHandler = std::function<std::intptr_t(std::uintptr_t, std::intptr_t)>;

    explicit CDialog(const resources::DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    ~CDialog() override;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Builds the window, runs OnInitDialog and the modal loop, which blocks input to the
    // parent's window only. Returns the value given to EndDialog (kIdOk, kIdCancel …), or -1
    // when a quit request ended the run.
    int DoModal();
    // Builds the controls and runs OnInitDialog once, without showing the window (modeless use).
    bool Create();
    // Ends the modal run with `result` (also when called during OnInitDialog).
    void EndDialog(int result);
    // The window is gone for the message layer: handles stop reaching it, and the window hides.
    void DestroyWindow();

    WindowHandle GetSafeHwnd() const;
    const resources::DialogTemplate& GetTemplate() const { return template_; }

    QWidget* GetDlgItem(int id) const;
    template <class Widget>
    Widget* GetDlgItemAs(int id) const
    {
        return qobject_cast<Widget*>(GetDlgItem(id));
    }
    // Puts `control` in the place of control `id`: same geometry, visibility, state, text,
    // tab position; the old widget goes. The window does not take ownership when `control`
    // already has an owner (a member of the derived window).
    bool SubclassDlgItem(int id, QWidget* control);

    void SetDlgItemText(int id, std::string_view utf8);
    std::string GetDlgItemText(int id) const;

    // Where the keyboard starts when OnInitDialog leaves the focus to the framework: the first
    // visible, enabled control in the template's order that takes the focus, passing over the
    // buttons of the drawn title bar. nullptr when there is none.
    QWidget* FirstFocusControl() const;

    // Handles a window message on the user-interface thread, at once.
    std::intptr_t SendMessage(unsigned message, std::uintptr_t wParam = 0,
                              std::intptr_t lParam = 0);

protected:
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // True when the message is handled and must go no further.
    virtual bool PreTranslateMessage(const Msg& msg);

    // The window's message table.
    void MapCommand(int id, Notification code, CommandHandler handler);
    void MapClicked(int id, CommandHandler handler)
    {
        MapCommand(id, Notification::Clicked, std::move(handler));
    }
    void MapMessage(unsigned message, MessageHandler handler);

    void accept() override;
    void reject() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Target;

    void BuildControls();
    void AttachControl(QWidget* control, int id);
    void DispatchCommand(int id, Notification code);
    std::intptr_t DispatchMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    void OpenPort();

    const resources::DialogTemplate& template_;
    std::map<int, QPointer<QWidget>> controls_;
    std::set<QWidget*> ownedControls_;  // built from the template, deleted when replaced
    std::map<std::pair<int, unsigned>, CommandHandler> commands_;
    std::map<unsigned, MessageHandler> messages_;
    std::unique_ptr<Target> target_;
    std::shared_ptr<QtMessagePort> port_;
    bool built_ = false;
    bool initialised_ = false;
    bool initialising_ = false;
    bool frameworkFocus_ = false;  // OnInitDialog returned true
    QEventLoop* modalLoop_ = nullptr;
    bool endRequested_ = false;
    int endResult_ = kIdCancel;
};

}  // namespace ombrix::framework
