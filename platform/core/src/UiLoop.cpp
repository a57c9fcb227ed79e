/*
 * Owns the UI loop as a single-threaded asio io_context, counts outstanding waits by kind, and can
 * measure the longest CPU stretch spent running ready tasks back to back. reset runs the
 * registered hooks to drop outstanding work, then replaces the context, so references from earlier
 * context() calls must not be kept. runUntilIdle drives the loop until nothing is ready and no
 * Work wait remains.
 */
#include "core/UiLoop.hpp"

#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <time.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace core {
namespace {
std::unique_ptr<boost::asio::io_context>& loop() {
    static auto context = std::make_unique<boost::asio::io_context>(1);
    return context;
}
// There is one counter per WaitKind, indexed by its value.
std::array<int, 2> waits{};
std::uint64_t epochs = 0;
bool watchingBusy = false;
std::chrono::nanoseconds longestBusy{};

// This is thread CPU time, so time blocked in run_one adds nothing.
std::chrono::nanoseconds threadCpu() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Runs ready tasks without waiting while there are any; a poll that finds none ends a stretch.
void runWatched(boost::asio::io_context& context) {
    auto stretch = std::chrono::nanoseconds{};
    auto last = threadCpu();
    for (;;) {
        const bool ran = context.poll_one() > 0;
        const auto now = threadCpu();
        stretch += now - last;
        last = now;
        if (ran) {
            continue;
        }
        // A stretch is recorded only when a poll finds no ready task.
        longestBusy = std::max(longestBusy, stretch);
        // run_one blocks for the next task; it returns 0 once the context is stopped.
        if (context.stopped() || context.run_one() == 0) {
            return;
        }
        // The wait inside run_one costs no CPU time: what it shows is the task it ran.
        const auto after = threadCpu();
        // The next stretch starts with the CPU time of the task run_one just ran.
        stretch = after - last;
        last = after;
    }
}
} // namespace

boost::asio::io_context& UiLoop::context() {
    return *loop();
}

void UiLoop::post(std::function<void()> work) {
    boost::asio::post(context(), std::move(work));
}

void UiLoop::run() {
    auto& context = UiLoop::context();
    // The loop lives until stop(), even when nothing is waiting on it.
    auto guard = boost::asio::make_work_guard(context);
    // Without restart, a context stopped before would return from run at once.
    context.restart();
    if (watchingBusy) {
        runWatched(context);
        return;
    }
    context.run();
}

void UiLoop::watchBusyStretches() {
    watchingBusy = true;
}

// The maximum is reset to zero, so each call reports only what happened since the last one.
std::chrono::nanoseconds UiLoop::takeLongestBusyStretch() {
    return std::exchange(longestBusy, std::chrono::nanoseconds{});
}

void UiLoop::stop() {
    context().stop();
}

bool UiLoop::runUntilIdle(std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    auto& context = UiLoop::context();
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        context.restart();
        if (context.poll() > 0) {
            continue;
        }
        // The loop is idle only when nothing is ready and no Work wait is counted.
        if (outstanding(WaitKind::Work) == 0) {
            return true;
        }
        // Work is outstanding elsewhere (a request on the network): wait for its completion.
        auto guard = boost::asio::make_work_guard(context);
        context.restart();
        context.run_one_for(std::chrono::milliseconds(5));
    }
    // Returns false when the limit passes first.
    return false;
}

UiLoop::WaitCount::WaitCount(WaitKind kind) : kind_(kind) {
    // Each WaitCount counts for its kind from construction until its destruction.
    ++waits[static_cast<int>(kind)];
}
UiLoop::WaitCount::~WaitCount() {
    --waits[static_cast<int>(kind_)];
}

int UiLoop::outstanding(WaitKind kind) {
    return waits[static_cast<int>(kind)];
}

namespace {
std::vector<std::function<void()>>& resetHooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}
} // namespace

void UiLoop::addResetHook(std::function<void()> hook) {
    resetHooks().push_back(std::move(hook));
}

void UiLoop::dropOutstanding() {
    // The epoch is raised before the hooks run, so the hooks already see the new value.
    ++epochs;
    for (auto& hook : resetHooks()) {
        hook();
    }
}

std::uint64_t UiLoop::epoch() {
    return epochs;
}

void UiLoop::reset() {
    dropOutstanding();
    // Destroying the old context drops its queued handlers.
    loop() = std::make_unique<boost::asio::io_context>(1);
}

} // namespace core
