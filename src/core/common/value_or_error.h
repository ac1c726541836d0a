#pragma once
// A value, or the error that stands in its place: the one shape of what our operations return
// (the client's failures to show, the service's database errors, the bus's and NetworkManager's
// errors). `ValueOrError<void, E>` is "done, or why not". The surface is std::expected's
// (C++23), so that the two can be swapped once the compiler has it: a value converts
// implicitly, an error comes in as Unexpected(error); value(), error(), has_value(), an
// explicit bool and value_or(). Nothing here throws: value() and error() are only asked for
// when has_value() says they hold.

#include <cassert>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace ombrix::common {

// An error on its way into a ValueOrError (std::unexpected).
template <class E>
class Unexpected
{
public:
    constexpr explicit Unexpected(E error) : error_(std::move(error)) {}

    constexpr const E& error() const& { return error_; }
    constexpr E& error() & { return error_; }
    constexpr E&& error() && { return std::move(error_); }

private:
    E error_;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

// The tag that builds a ValueOrError's error in place (std::unexpect).
struct UnexpectTag
{
    explicit UnexpectTag() = default;
};
inline constexpr UnexpectTag kUnexpect{};

template <class T, class E>
class ValueOrError
{
public:
    using value_type = T;
    using error_type = E;

    ValueOrError() requires std::is_default_constructible_v<T> : state_(std::in_place_index<0>) {}
    template <class U = T>
    requires(std::is_constructible_v<T, U> &&
             !std::is_same_v<std::remove_cvref_t<U>, ValueOrError> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t>) ValueOrError(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value))
    {}
    template <class... Args>
    explicit ValueOrError(std::in_place_t, Args&&... args)
        : state_(std::in_place_index<0>, std::forward<Args>(args)...)
    {}
    template <class G>
    requires std::is_constructible_v<E, const G&> ValueOrError(const Unexpected<G>& error)
        : state_(std::in_place_index<1>, error.error())
    {}
    template <class G>
    requires std::is_constructible_v<E, G> ValueOrError(Unexpected<G>&& error)
        : state_(std::in_place_index<1>, std::move(error).error())
    {}
    template <class... Args>
    explicit ValueOrError(UnexpectTag, Args&&... args)
        : state_(std::in_place_index<1>, std::forward<Args>(args)...)
    {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Only when has_value().
    T& value() & { return *Held<0>(); }
    const T& value() const& { return *Held<0>(); }
    T&& value() && { return std::move(*Held<0>()); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }

    // The value, or `fallback` in its place.
    template <class U>
    T value_or(U&& fallback) const&
    {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U>
    T value_or(U&& fallback) &&
    {
        return has_value() ? std::move(*this).value() : static_cast<T>(std::forward<U>(fallback));
    }

    // Only when !has_value().
    E& error() & { return *Held<1>(); }
    const E& error() const& { return *Held<1>(); }
    E&& error() && { return std::move(*Held<1>()); }

private:
    template <std::size_t I>
    auto* Held()
    {
        assert(state_.index() == I);
        return std::get_if<I>(&state_);
    }
    template <std::size_t I>
    const auto* Held() const
    {
        assert(state_.index() == I);
        return std::get_if<I>(&state_);
    }

    std::variant<T, E> state_;
};

// Done, or why not.
template <class E>
class ValueOrError<void, E>
{
public:
    using value_type = void;
    using error_type = E;

    ValueOrError() = default;
    explicit ValueOrError(std::in_place_t) {}
    template <class G>
    requires std::is_constructible_v<E, const G&> ValueOrError(const Unexpected<G>& error)
        : error_(error.error())
    {}
    template <class G>
    requires std::is_constructible_v<E, G> ValueOrError(Unexpected<G>&& error)
        : error_(std::move(error).error())
    {}
    template <class... Args>
    explicit ValueOrError(UnexpectTag, Args&&... args)
        : error_(std::in_place, std::forward<Args>(args)...)
    {}

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }
    void value() const { assert(has_value()); }

    // Only when !has_value().
    E& error() &
    {
        assert(!has_value());
        return *error_;
    }
    const E& error() const&
    {
        assert(!has_value());
        return *error_;
    }
    E&& error() &&
    {
        assert(!has_value());
        return std::move(*error_);
    }

private:
    std::optional<E> error_;
};

}  // namespace ombrix::common
