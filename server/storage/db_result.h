#pragma once
// What a database operation hands back: its value, or why there is none (a status that callers
// test and a plain-English message), in the same shape as the client's results.

#include "core/common/value_or_error.h"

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

// A value, or the error; Result<void> (Done) is done or the error. An error converts
// implicitly.
template <class T>
class Result : public common::ValueOrError<T, DbError>
{
    using Base = common::ValueOrError<T, DbError>;

public:
    Result() = default;
    using Base::Base;
    Result(const Base& other) : Base(other) {}
    Result(Base&& other) : Base(std::move(other)) {}
    Result(DbError error) : Base(common::Unexpected(std::move(error))) {}

    bool ok() const { return this->has_value(); }
    DbStatus status() const { return ok() ? DbStatus::Ok : this->error().status; }
    const std::string& message() const { return ok() ? kNoMessage : this->error().message; }

private:
    static inline const std::string kNoMessage;
};

using Done = Result<void>;

}  // namespace ombrix::server
