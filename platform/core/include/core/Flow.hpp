#pragma once
// Flows: eager, fire-and-forget coroutines on the UI thread, the lazy steps they await for a
// value, and the one-shot waits that bridge them to the loop.
#include "core/Errors.hpp"
#include "core/UiLoop.hpp"

#include <utility>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace core {

namespace detail {
// Every frame of a flow knows the frame that awaits it, so that a wait which can never complete
// frees the whole chain from its root flow down, not just the innermost step.
struct FrameLink {
    FrameLink* awaiter = nullptr;
    std::coroutine_handle<> self;

    std::coroutine_handle<> root() const {
        const FrameLink* link = this;
        while (link->awaiter) {
            link = link->awaiter;
        }
        return link->self;
    }
};

template <class Promise> std::coroutine_handle<> rootOf(std::coroutine_handle<Promise> frame) {
    if constexpr (std::is_base_of_v<FrameLink, Promise>) {
        return frame.promise().root();
    } else {
        return frame;
    }
}
} // namespace detail

// A flow starts at once, runs to its first co_await and returns to its caller, which never waits
// for it. An error that leaves it goes to the application's handler of unhandled errors.
struct Flow {
    struct promise_type : detail::FrameLink {
        Flow get_return_object() noexcept {
            self = std::coroutine_handle<promise_type>::from_promise(*this);
            return {};
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { reportUnhandledError(std::current_exception()); }
    };
};

namespace detail {
template <class T> struct TaskResult {
    std::optional<T> value;
    std::exception_ptr error;
    template <class V> void return_value(V&& result) { value.emplace(std::forward<V>(result)); }
    T take() {
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*value);
    }
};
template <> struct TaskResult<void> {
    std::exception_ptr error;
    void return_void() noexcept {}
    void take() {
        if (error) {
            std::rethrow_exception(error);
        }
    }
};
} // namespace detail

// A step of a flow that gives back a value: it starts when awaited and hands its value (or its
// error) back to its awaiter, which owns its frame.
template <class T = void> class [[nodiscard("co_await it")]] Task {
public:
    struct promise_type : detail::FrameLink, detail::TaskResult<T> {
        std::coroutine_handle<> continuation;
        bool startedInline = false;
        bool finishedInline = false;

        Task get_return_object() noexcept {
            auto handle = std::coroutine_handle<promise_type>::from_promise(*this);
            self = handle;
            return Task(handle);
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept {
            struct ToAwaiter {
                bool await_ready() const noexcept { return false; }
                std::coroutine_handle<>
                await_suspend(std::coroutine_handle<promise_type> done) const noexcept {
                    auto& promise = done.promise();
                    if (promise.startedInline) {
                        // Still inside the awaiter's await_suspend, which lets it go on.
                        promise.finishedInline = true;
                        return std::noop_coroutine();
                    }
                    return promise.continuation;
                }
                void await_resume() const noexcept {}
            };
            return ToAwaiter{};
        }
        void unhandled_exception() noexcept { this->error = std::current_exception(); }
    };

    Task(Task && other) noexcept : frame_(std::exchange(other.frame_, {})) {}
    Task& operator=(Task&&) = delete;
    Task(const Task&) = delete;
    ~Task() {
        if (frame_) {
            frame_.destroy();
        }
    }

    bool await_ready() const noexcept {
        return false;
    }
    // Runs the step at once. One that ends without waiting lets its awaiter go on in place, so a
    // loop of such steps keeps a flat stack whatever the compiler's options; one that waits
    // transfers straight back to its awaiter when it ends.
    template <class Promise> bool await_suspend(std::coroutine_handle<Promise> awaiter) noexcept {
        auto& promise = frame_.promise();
        promise.continuation = awaiter;
        if constexpr (std::is_base_of_v<detail::FrameLink, Promise>) {
            promise.awaiter = &awaiter.promise();
        }
        promise.startedInline = true;
        frame_.resume();
        promise.startedInline = false;
        return !promise.finishedInline;
    }
    T await_resume() {
        return frame_.promise().take();
    }

private:
    explicit Task(std::coroutine_handle<promise_type> frame) : frame_(frame) {}
    std::coroutine_handle<promise_type> frame_;
};

namespace detail {
template <class T> struct WaitState {
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    std::coroutine_handle<> root; // the flow that owns the waiter's chain
    std::uint64_t epoch = 0;      // the loop's when the waiter began waiting
    bool done = false;
};
template <> struct WaitState<void> {
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    std::coroutine_handle<> root;
    std::uint64_t epoch = 0;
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
    template <class Promise> void await_suspend(std::coroutine_handle<Promise> waiter) noexcept {
        state_->waiter = waiter;
        state_->root = detail::rootOf(waiter);
        state_->epoch = UiLoop::epoch();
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
// flow without resuming it (its frames are destroyed from the root flow down), which only happens
// when the application itself goes away.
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
    // NOLINTNEXTLINE(performance-unnecessary-value-param): moved below; the check misses it here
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
                std::coroutine_handle<> waiter;
                std::coroutine_handle<> root;
                // Spelled out: clang before 16 makes no aggregate from parentheses.
                Resumption(std::coroutine_handle<> waiting, std::coroutine_handle<> owner)
                    : waiter(waiting), root(owner) {}
                Resumption(const Resumption&) = delete;
                Resumption& operator=(const Resumption&) = delete;
                ~Resumption() {
                    if (root) {
                        root.destroy();
                    }
                }
            };
            auto resumption = std::make_shared<Resumption>(waiter, std::exchange(state_->root, {}));
            UiLoop::post([resumption, epoch = state_->epoch] {
                if (epoch != UiLoop::epoch()) {
                    return; // its waits were dropped since: the flow is freed, not resumed
                }
                resumption->root = {};
                resumption->waiter.resume();
            });
        }
    }
    void abandon() noexcept {
        if (state_ && !state_->done) {
            state_->done = true;
            state_->waiter = {};
            if (auto root = std::exchange(state_->root, {})) {
                root.destroy();
            }
        }
    }
    std::shared_ptr<detail::WaitState<T>> state_;
};

} // namespace core
