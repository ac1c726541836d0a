#pragma once
// What a database operation hands back: its value, or why there is none (a status that callers
// test and a plain-English message), in the same shape as the client's results.

#include "core/common/value_or_error.h"

#include <optional>
#include <string>
#include <utility>

namespace ombrix::server {

enum class DbStatus
{
    Ok,
    NotFound,
    AlreadyExists,
    Busy,  // another writer held the database for longer than the bounded wait; nothing changed
    Unavailable,  // the database did not answer in time, cannot be reached, or every connection
                  // stayed in use for longer than the bounded wait
    Failed
};

struct DbError
{
    DbStatus status = DbStatus::Failed;
    std::string message;  // plain English, never a password
};

// A value, or the error.
template <class T>
class Result : public common::ValueOrError<T, DbError>
{
public:
    using common::ValueOrError<T, DbError>::ValueOrError;

    DbStatus status() const { return this->ok() ? DbStatus::Ok : this->error().status; }
    const std::string& message() const { return this->ok() ? kNoMessage : this->error().message; }

private:
    static inline const std::string kNoMessage;
};

// Done, or the error.
template <>
class Result<void>
{
public:
    Result() = default;
    Result(DbError error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when !ok().
    const DbError& error() const { return *error_; }
    DbStatus status() const { return ok() ? DbStatus::Ok : error_->status; }
    const std::string& message() const { return ok() ? kNoMessage : error_->message; }

private:
    static inline const std::string kNoMessage;
    std::optional<DbError> error_;
};

using Done = Result<void>;

}  // namespace ombrix::server
