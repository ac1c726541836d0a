#pragma once
// What a core operation reports instead of showing a message box: success, or a failure with
// the user-facing text and icon of the box the window shows at that moment, and a code that
// callers test. The windows show the box; the command line prints the text.

#include "core/common/messages.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ombrix::common {

struct Failure
{
    FailureCode code = FailureCode::None;
    std::string text;  // exactly as the message box shows it
    MessageIcon icon = MessageIcon::None;

    Failure() = default;
    Failure(const Message& message) : code(message.code), text(message.text), icon(message.icon) {}
    Failure(FailureCode c, std::string t, MessageIcon i) : code(c), text(std::move(t)), icon(i) {}
};

// Success, or the failure to show.
class Status
{
public:
    Status() = default;
    Status(Failure failure) : failure_(std::move(failure)) {}
    Status(const Message& message) : failure_(Failure(message)) {}

    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when !ok().
    const Failure& failure() const { return *failure_; }
    FailureCode code() const { return failure_ ? failure_->code : FailureCode::None; }

private:
    std::optional<Failure> failure_;
};

// A value, or the failure to show.
template <class T>
class Result
{
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}
    Result(const Message& message) : state_(std::in_place_index<1>, Failure(message)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    // Only when !ok().
    const Failure& failure() const { return std::get<1>(state_); }
    FailureCode code() const { return ok() ? FailureCode::None : failure().code; }
    Status status() const { return ok() ? Status() : Status(failure()); }

private:
    std::variant<T, Failure> state_;
};

}  // namespace ombrix::common
