#pragma once
// A value, or the error that stands in its place: the shape of what our operations return,
// shared by the client's results (the failure to show) and the service's (a database error).

#include <utility>
#include <variant>

namespace ombrix::common {

template <class T, class E>
class ValueOrError
{
public:
    ValueOrError(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    ValueOrError(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    // The value, or `fallback` in its place.
    template <class U>
    T value_or(U&& fallback) const
    {
        return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
    }
    // Only when !ok().
    const E& error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

}  // namespace ombrix::common
