#pragma once
// A handle to a window that any thread may hold. Worker threads reach windows only through it:
// a send waits until the window has handled the message on the user-interface thread, a post
// only queues it. Setting a control's text or a progress position is a send as well. A handle
// whose window is gone does nothing and reports 0 / false.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace ombrix::framework {

// The window system's side of one window; implemented by the window layer.
class MessagePort
{
public:
    virtual ~MessagePort() = default;
    virtual bool IsWindow() const = 0;
    virtual std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    virtual bool Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    virtual bool SetItemText(int controlId, std::string text) = 0;
    virtual bool SetItemPos(int controlId, int position) = 0;
};

class ControlHandle;

class WindowHandle
{
public:
    WindowHandle() = default;
    explicit WindowHandle(std::shared_ptr<MessagePort> port) : port_(std::move(port)) {}

    bool IsWindow() const { return port_ && port_->IsWindow(); }

    // Blocks until the window has handled the message; its result, or 0 without a window.
    std::intptr_t SendMessage(unsigned message, std::uintptr_t wParam = 0,
                              std::intptr_t lParam = 0) const
    {
        return port_ ? port_->Send(message, wParam, lParam) : 0;
    }
    // Queues the message; false without a window.
    bool PostMessage(unsigned message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) const
    {
        return port_ && port_->Post(message, wParam, lParam);
    }
    // Sets the text (UTF-8) of a control of the window; returns once it is set.
    bool SetItemText(int controlId, std::string_view text) const
    {
        return port_ && port_->SetItemText(controlId, std::string(text));
    }
    // Sets the position of a progress bar of the window; returns once it is set.
    bool SetItemPos(int controlId, int position) const
    {
        return port_ && port_->SetItemPos(controlId, position);
    }

    inline ControlHandle Item(int controlId) const;

private:
    std::shared_ptr<MessagePort> port_;
};

// One control of a window, for a worker that is given a control rather than its window.
class ControlHandle
{
public:
    ControlHandle() = default;
    ControlHandle(WindowHandle window, int controlId) : window_(std::move(window)), id_(controlId)
    {}

    bool SetText(std::string_view text) const { return window_.SetItemText(id_, text); }
    bool SetPos(int position) const { return window_.SetItemPos(id_, position); }
    int id() const { return id_; }

private:
    WindowHandle window_;
    int id_ = 0;
};

ControlHandle WindowHandle::Item(int controlId) const
{
    return ControlHandle(*this, controlId);
}

}  // namespace ombrix::framework
