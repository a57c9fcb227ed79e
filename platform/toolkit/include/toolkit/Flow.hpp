#pragma once
// Flows: eager, fire-and-forget coroutines on the UI thread, and the one-shot waits they await.
#include "toolkit/Errors.hpp"
#include "toolkit/UiLoop.hpp"

#include <utility>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace toolkit {

// A flow starts at once, runs to its first co_await and returns to its caller, which never waits
// for it. An error that leaves it goes to the application's handler of unhandled errors.
struct Flow {
    struct promise_type {
        Flow get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { reportUnhandledError(std::current_exception()); }
    };
};

namespace detail {
template <class T> struct WaitState {
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    bool done = false;
};
template <> struct WaitState<void> {
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    bool done = false;
};
} // namespace detail

// The awaiting side of a one-shot wait. Resumption is always posted onto the UI loop.
template <class T> class [[nodiscard("co_await it, or drop it on purpose")]] Wait {
public:
    explicit Wait(std::shared_ptr<detail::WaitState<T>> state) : state_(std::move(state)) {}
    bool await_ready() const noexcept {
        return state_->done;
    }
    void await_suspend(std::coroutine_handle<> waiter) noexcept {
        state_->waiter = waiter;
    }
    T await_resume() {
        if (state_->error) {
            std::rethrow_exception(state_->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*state_->value);
        }
    }
    bool isDone() const noexcept {
        return state_->done;
    }

private:
    std::shared_ptr<detail::WaitState<T>> state_;
};

// The completing side. Completing twice is ignored. Dropping it uncompleted ends the waiting
// flow without resuming it (its frame is destroyed), which only happens when the application
// itself goes away.
template <class T> class Completer {
public:
    Completer() : state_(std::make_shared<detail::WaitState<T>>()) {}
    Completer(Completer&&) noexcept = default;
    Completer& operator=(Completer&& other) noexcept {
        abandon();
        state_ = std::move(other.state_);
        return *this;
    }
    Completer(const Completer&) = delete;
    Completer& operator=(const Completer&) = delete;
    ~Completer() { abandon(); }

    Wait<T> wait() const { return Wait<T>(state_); }

    template <class... V> void complete(V&&... value) {
        if (!state_ || state_->done) {
            return;
        }
        if constexpr (!std::is_void_v<T>) {
            state_->value.emplace(std::forward<V>(value)...);
        }
        finish();
    }
    void fail(std::exception_ptr error) {
        if (!state_ || state_->done) {
            return;
        }
        state_->error = std::move(error);
        finish();
    }
    bool isDone() const noexcept { return !state_ || state_->done; }

private:
    void finish() {
        state_->done = true;
        if (auto waiter = std::exchange(state_->waiter, {})) {
            // A resumption that never runs (the loop went away) still frees the flow.
            struct Resumption {
                std::coroutine_handle<> handle;
                // Spelled out: clang before 16 makes no aggregate from parentheses.
                explicit Resumption(std::coroutine_handle<> waiting) : handle(waiting) {}
                Resumption(const Resumption&) = delete;
                Resumption& operator=(const Resumption&) = delete;
                ~Resumption() {
                    if (handle) {
                        handle.destroy();
                    }
                }
            };
            auto resumption = std::make_shared<Resumption>(waiter);
            UiLoop::post([resumption] { std::exchange(resumption->handle, {}).resume(); });
        }
    }
    void abandon() noexcept {
        if (state_ && !state_->done) {
            state_->done = true;
            if (auto waiter = std::exchange(state_->waiter, {})) {
                waiter.destroy();
            }
        }
    }
    std::shared_ptr<detail::WaitState<T>> state_;
};

} // namespace toolkit
