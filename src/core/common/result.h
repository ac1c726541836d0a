#pragma once
// What a core operation reports instead of showing a message box: success, or a failure with
// the user-facing text and icon of the box the window shows at that moment, and a code that
// callers test. The windows show the box; the command line prints the text.

#include "core/common/messages.h"
#include "core/common/value_or_error.h"

#include <string>
#include <utility>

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

// A value, or the failure to show; Result<void> (Status) is success or the failure. A failure
// converts implicitly, as does one of the messages of messages.h.
template <class T>
class Result : public ValueOrError<T, Failure>
{
    using Base = ValueOrError<T, Failure>;

public:
    Result() = default;
    using Base::Base;
    Result(const Base& other) : Base(other) {}
    Result(Base&& other) : Base(std::move(other)) {}
    Result(Failure failure) : Base(Unexpected(std::move(failure))) {}
    Result(const Message& message) : Base(Unexpected(Failure(message))) {}

    bool ok() const { return this->has_value(); }
    // Only when !ok().
    const Failure& failure() const { return this->error(); }
    FailureCode code() const { return ok() ? FailureCode::None : failure().code; }
    Result<void> status() const;
};

using Status = Result<void>;

template <class T>
Result<void> Result<T>::status() const
{
    if (ok()) return {};
    return failure();
}

}  // namespace ombrix::common
