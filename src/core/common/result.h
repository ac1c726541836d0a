#pragma once
// What a core operation reports instead of showing a message box: success, or a failure with
// the user-facing text and icon of the box the window shows at that moment, and a code that
// callers test. The windows show the box; the command line prints the text.

#include "core/common/messages.h"
#include "core/common/value_or_error.h"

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
class Result : public ValueOrError<T, Failure>
{
public:
    using ValueOrError<T, Failure>::ValueOrError;
    Result(const Message& message) : ValueOrError<T, Failure>(Failure(message)) {}

    // Only when !ok().
    const Failure& failure() const { return this->error(); }
    FailureCode code() const { return this->ok() ? FailureCode::None : failure().code; }
    Status status() const { return this->ok() ? Status() : Status(failure()); }
};

}  // namespace ombrix::common
