#include "core/UiLoop.hpp"

#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <array>
#include <memory>
#include <vector>

namespace core {
namespace {
std::unique_ptr<boost::asio::io_context>& loop() {
    static auto context = std::make_unique<boost::asio::io_context>(1);
    return context;
}
std::array<int, 2> waits{};
std::uint64_t epochs = 0;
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
    context.restart();
    context.run();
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
        if (outstanding(WaitKind::Work) == 0) {
            return true;
        }
        // Work is outstanding elsewhere (a request on the network): wait for its completion.
        auto guard = boost::asio::make_work_guard(context);
        context.restart();
        context.run_one_for(std::chrono::milliseconds(5));
    }
    return false;
}

UiLoop::WaitCount::WaitCount(WaitKind kind) : kind_(kind) {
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
    loop() = std::make_unique<boost::asio::io_context>(1);
}

} // namespace core
