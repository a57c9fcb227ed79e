/*
 * Exercises the coroutine layer on the UI loop. A Flow starts at once, and a Task starts only when
 * awaited; both resume only through work posted to UiLoop. Completer completes a Wait, offLoop
 * runs work on another thread and brings its value or exception back, and UiLoop::reset drops
 * whatever is posted or still working. Errors that leave a Flow go to the handler the fixture
 * installs. WaitCount decides what runUntilIdle waits for. Every test depends on the fixture's
 * teardown to reset the loop between tests.
 */
#include <core/Flow.hpp>
#include <core/OffLoop.hpp>
#include <core/UiLoop.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test gets a fresh loop, and collects unhandled errors.
class FlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::setUnhandledErrorHandler([this](const std::exception_ptr& error) {
            errors.push_back(core::errorMessage(error));
        });
    }
    // The loop is reset so no posted work reaches the next test. The handler is cleared because it
    // captures this, and the fixture is destroyed after the test.
    void TearDown() override {
        core::UiLoop::reset();
        core::setUnhandledErrorHandler(nullptr);
    }
    std::vector<std::string> errors;
    std::vector<std::string> steps;
};

// steps shows the flow's body running synchronously up to its first co_await before control
// returns to the caller.
TEST_F(FlowTest, RunsEagerlyToItsFirstWaitAndResumesOnTheLoop) {
    core::Completer<int> completer;
    auto flow = [&]() -> core::Flow {
        steps.push_back("started");
        int value = co_await completer.wait();
        steps.push_back("resumed with " + std::to_string(value));
    };
    flow();
    steps.push_back("caller goes on");
    EXPECT_EQ(steps, (std::vector<std::string>{"started", "caller goes on"}));

    completer.complete(7);
    // Completing never resumes inline: the resumption is posted.
    EXPECT_EQ(steps.size(), 2u);
    // Only running the loop delivers 7 to the suspended flow.
    core::UiLoop::runUntilIdle();
    EXPECT_EQ(steps.back(), "resumed with 7");
}

TEST_F(FlowTest, CompletionFromAnotherThreadResumesOnTheLoopThread) {
    core::Completer<void> completer;
    std::thread::id resumedOn;
    auto flow = [&]() -> core::Flow {
        co_await completer.wait();
        resumedOn = std::this_thread::get_id();
    };
    flow();
    // Another thread hands the completion over by posting it, as the network layer does.
    std::thread worker([&] { core::UiLoop::post([&] { completer.complete(); }); });
    worker.join();
    core::UiLoop::runUntilIdle();
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST_F(FlowTest, WorkOffTheLoopRunsOnAnotherThreadAndItsValueOrErrorComesBackOnTheLoop) {
    const auto ui = std::this_thread::get_id();
    std::thread::id workedOn;
    std::vector<std::thread::id> resumedOn;
    // fails picks between returning 42 and throwing. The exception crosses back to the loop thread
    // and is rethrown at the co_await, where the flow's catch sees it.
    auto flow = [&](bool fails) -> core::Flow {
        try {
            // The work is made before the co_await: a lambda made inside one is destroyed
            // twice by this compiler.
            std::function<int()> work = [&workedOn, fails] {
                workedOn = std::this_thread::get_id();
                if (fails) {
                    throw std::runtime_error("unreadable");
                }
                return 42;
            };
            int value = co_await core::offLoop<int>(std::move(work));
            steps.push_back("got " + std::to_string(value));
        } catch (const std::runtime_error& e) {
            steps.push_back(std::string("failed: ") + e.what());
        }
        resumedOn.push_back(std::this_thread::get_id());
    };
    flow(false);
    // After flow(false) returns, the work is still counted, and it stays counted until its result
    // is back on the loop.
    EXPECT_EQ(core::UiLoop::outstanding(core::UiLoop::WaitKind::Work), 1) << "counted until back";
    ASSERT_TRUE(core::UiLoop::runUntilIdle());
    flow(true);
    ASSERT_TRUE(core::UiLoop::runUntilIdle());
    EXPECT_EQ(steps, (std::vector<std::string>{"got 42", "failed: unreadable"}));
    EXPECT_NE(workedOn, ui);
    // Both resumptions happen on the test thread, the failing one included.
    EXPECT_EQ(resumedOn, (std::vector<std::thread::id>{ui, ui}));
}

TEST_F(FlowTest, ALoopResetDropsWorkOffTheLoopAndEndsItsFlow) {
    std::promise<void> release;
    // A shared_future is used because std::function needs a copyable callable, which a plain
    // future is not.
    auto released = release.get_future().share();
    auto flow = [&]() -> core::Flow {
        std::function<int()> work = [released] {
            // The work blocks here until release, so the reset below happens while it is still
            // running.
            released.wait();
            return 1;
        };
        co_await core::offLoop<int>(std::move(work));
        steps.push_back("resumed");
    };
    flow();
    core::UiLoop::reset();
    EXPECT_EQ(core::UiLoop::outstanding(core::UiLoop::WaitKind::Work), 0);
    // Releasing lets the worker thread finish. Its result belongs to the dropped loop and is
    // thrown away.
    release.set_value();
    // Later work still comes back, in order, on the new loop.
    int later = 0;
    auto next = [&]() -> core::Flow {
        std::function<int()> work = [] { return 7; };
        later = co_await core::offLoop<int>(std::move(work));
    };
    // This flow is started on the loop that reset made, and it must still receive its 7.
    next();
    ASSERT_TRUE(core::UiLoop::runUntilIdle());
    EXPECT_EQ(later, 7);
    EXPECT_TRUE(steps.empty()) << "the flow of the old loop never resumes";
}

TEST_F(FlowTest, AnErrorLeavingAFlowReachesTheHandlerAndTheLoopGoesOn) {
    core::Completer<void> completer;
    auto failing = [&]() -> core::Flow {
        co_await completer.wait();
        throw std::runtime_error("disk full");
    };
    failing();
    completer.complete();
    bool laterWorkRan = false;
    // The post comes after the failure is queued, and it must still run in the same runUntilIdle.
    core::UiLoop::post([&] { laterWorkRan = true; });
    core::UiLoop::runUntilIdle();
    EXPECT_EQ(errors, (std::vector<std::string>{"disk full"}));
    EXPECT_TRUE(laterWorkRan);
}

TEST_F(FlowTest, IdleWaitsForCountedWorkButNotForThePerson) {
    // The count is Work for as long as any shared owner exists.
    auto count = std::make_shared<core::UiLoop::WaitCount>(core::UiLoop::WaitKind::Work);
    // The work ends only once the loop has begun to wait for it.
    std::promise<void> waiting;
    // The promise is set only when the loop runs this task, so the worker's wait ends after
    // runUntilIdle has begun. The worker then posts the release.
    core::UiLoop::post([&waiting] { waiting.set_value(); });
    std::thread worker([count = std::move(count), waited = waiting.get_future()]() mutable {
        waited.wait();
        // The count is moved into the posted task, so its last owner dies on the loop thread.
        core::UiLoop::post([count = std::move(count)]() mutable { count.reset(); });
    });
    EXPECT_TRUE(core::UiLoop::runUntilIdle(std::chrono::seconds(5)));
    EXPECT_EQ(core::UiLoop::outstanding(core::UiLoop::WaitKind::Work), 0);
    worker.join();

    // What waits on the person, as an alert does.
    const core::UiLoop::WaitCount person(core::UiLoop::WaitKind::User);
    EXPECT_TRUE(core::UiLoop::runUntilIdle(std::chrono::milliseconds(200)));
}

// ---- Steps that give back a value ----

core::Task<int> doubled(core::Wait<int> input) {
    co_return 2 * co_await input;
}

// The co_return makes this a coroutine, so the throw happens only when the task is awaited and is
// handed to the awaiter.
core::Task<int> failing(std::string why) {
    throw std::runtime_error(why);
    co_return 0;
}

// Finishes without ever suspending.
core::Task<int> immediately(int value) {
    co_return value;
}

TEST_F(FlowTest, ATaskStartsWhenAwaitedAndGivesItsValueToItsAwaiter) {
    core::Completer<int> input;
    bool started = false;
    auto step = [&]() -> core::Task<int> {
        started = true;
        // With input 20, doubled gives 40, and adding 1 gives the 41 checked below.
        co_return co_await doubled(input.wait()) + 1;
    };
    auto task = step();
    EXPECT_FALSE(started) << "a task waits to be awaited";
    int result = 0;
    // The Task is moved into the flow's parameter, so the flow's frame owns it while awaiting it.
    auto flow = [&](core::Task<int> pending) -> core::Flow { result = co_await pending; };
    flow(std::move(task));
    EXPECT_TRUE(started);
    input.complete(20);
    core::UiLoop::runUntilIdle();
    EXPECT_EQ(result, 41);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FlowTest, AnErrorInATaskReachesItsAwaiterWhichMayCatchIt) {
    std::string caught;
    // Neither task suspends, so both run inside flow(). The first error is caught; the second
    // leaves the flow and reaches the handler with no loop run.
    auto flow = [&]() -> core::Flow {
        try {
            (void)co_await failing("no connection");
        } catch (const std::exception& error) {
            caught = error.what();
        }
        (void)co_await failing("not caught");
    };
    flow();
    EXPECT_EQ(caught, "no connection");
    EXPECT_EQ(errors, (std::vector<std::string>{"not caught"}));
}

TEST_F(FlowTest, ManyTasksThatFinishAtOnceDoNotGrowTheStack) {
    long long sum = 0;
    auto flow = [&]() -> core::Flow {
        // A million awaits of tasks that finish at once, all inside flow(). The sum can be
        // complete only if each finished task hands control back without leaving a frame behind on
        // the stack.
        for (int i = 0; i < 1'000'000; ++i) {
            sum += co_await immediately(1);
        }
    };
    flow();
    EXPECT_EQ(sum, 1'000'000);
}

TEST_F(FlowTest, AWaitThatCanNeverCompleteFreesTheWholeChainFromItsFlow) {
    // Each frame's lifetime is seen through a guard it holds.
    struct Guard {
        std::vector<std::string>* log;
        std::string name;
        ~Guard() { log->push_back(name + " freed"); }
    };
    auto completer = std::make_unique<core::Completer<int>>();
    auto inner = [&](core::Wait<int> wait) -> core::Task<int> {
        Guard guard{&steps, "inner"};
        co_return co_await wait;
    };
    auto outer = [&](core::Wait<int> wait) -> core::Task<int> {
        Guard guard{&steps, "outer"};
        co_return co_await inner(std::move(wait));
    };
    auto flow = [&](core::Wait<int> wait) -> core::Flow {
        Guard guard{&steps, "flow"};
        (void)co_await outer(std::move(wait));
        steps.push_back("resumed");
    };
    flow(completer->wait());
    // With its completer destroyed, the Wait can never complete. The chain is then freed innermost
    // first, inner, outer, flow, and "resumed" is never logged.
    completer.reset();
    EXPECT_EQ(steps, (std::vector<std::string>{"inner freed", "outer freed", "flow freed"}));
}

TEST_F(FlowTest, AResumptionTheLoopDropsFreesTheWholeChain) {
    struct Guard {
        std::vector<std::string>* log;
        ~Guard() { log->push_back("freed"); }
    };
    core::Completer<int> completer;
    auto step = [&](core::Wait<int> wait) -> core::Task<int> { co_return co_await wait; };
    auto flow = [&](core::Wait<int> wait) -> core::Flow {
        Guard guard{&steps};
        (void)co_await step(std::move(wait));
        steps.push_back("resumed");
    };
    flow(completer.wait());
    // Completion only posts the resumption; reset discards it, and the flow and its awaited task
    // are freed without resuming. The single "freed" comes from the flow's guard.
    completer.complete(1);
    core::UiLoop::reset(); // the posted resumption never runs
    EXPECT_EQ(steps, (std::vector<std::string>{"freed"}));
}

} // namespace

// Measurements watch the loop's busy stretches: the loop must still wait for work from elsewhere,
// run each task once, stop when asked, and hand the longest stretch over once.
TEST_F(FlowTest, AWatchedLoopRunsItsWorkAndGivesItsLongestBusyStretchOnce) {
    // Busy stretches are measured from here on; the take that follows discards any earlier value.
    core::UiLoop::watchBusyStretches();
    (void)core::UiLoop::takeLongestBusyStretch();
    std::vector<int> ran;
    // The first task is posted from another thread while run() waits. It posts the second from the
    // loop, and the second stops the loop, so run() returns after exactly 1 then 2.
    std::thread other([&] {
        core::UiLoop::post([&] {
            ran.push_back(1);
            core::UiLoop::post([&] {
                ran.push_back(2);
                core::UiLoop::stop();
            });
        });
    });
    core::UiLoop::run();
    other.join();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_GT(core::UiLoop::takeLongestBusyStretch().count(), 0);
    // Taking the longest stretch clears it, so a second take right after gives zero.
    EXPECT_EQ(core::UiLoop::takeLongestBusyStretch().count(), 0);
}
