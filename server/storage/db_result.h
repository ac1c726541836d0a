#pragma once
// What a database operation hands back: its value, or why there is none (a status that callers
// test and a plain-English message), in the manner of the core's Result.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ombrix::server {

enum class DbStatus
{
    Ok,
    NotFound,
    AlreadyExists,
    Busy,  // another writer held the database for longer than the bounded wait; nothing changed
    Failed
};

struct DbError
{
    DbStatus status = DbStatus::Failed;
    std::string message;  // plain English, never a password
};

// A value, or the error.
template <class T>
class Result
{
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(DbError error) : state_(std::in_place_index<1>, std::move(error)) {}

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
    const DbError& error() const { return std::get<1>(state_); }
    DbStatus status() const { return ok() ? DbStatus::Ok : error().status; }
    const std::string& message() const { return ok() ? kNoMessage : error().message; }

private:
    static inline const std::string kNoMessage;
    std::variant<T, DbError> state_;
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
