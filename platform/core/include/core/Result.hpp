#pragma once
// A value, or why there is none: how a failure travels from the layer that knows what it was to
// the one that shows it, without being thrown and sorted again on the way. (The standard
// library's own form of this comes after C++20.)
#include <type_traits>
#include <utility>
#include <variant>

namespace core {

// The failing side of a Result: `return core::Failed{why};`.
template <class E> struct Failed { E error; };
template <class E> Failed(E) -> Failed<E>;

template <class T, class E> class [[nodiscard]] Result {
    static_assert(!std::is_same_v<T, E>, "a value and a failure of one type cannot be told apart");

public:
    // NOLINTNEXTLINE(google-explicit-constructor): a value converts, as it would to an optional
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    // NOLINTNEXTLINE(google-explicit-constructor): so does a failure made by Failed
    template <class F>
    Result(Failed<F> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    // The value; only when ok().
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Why there is none; only when not ok().
    E& error() & { return std::get<1>(state_); }
    const E& error() const& { return std::get<1>(state_); }
    E&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, E> state_;
};

} // namespace core
