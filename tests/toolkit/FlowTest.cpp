/*
 * Checks the coroutine flows and tasks of the toolkit against its UI loop. A Flow starts as soon
 * as it is called and runs to its first wait. Completing a Completer only posts the resumption,
 * which runUntilIdle then runs on the loop thread. An error that leaves a flow reaches the
 * installed handler, or becomes an alert when none is installed. Task steps start only when
 * awaited, and hand their value or error to their awaiter. When a wait can never end, or the loop
 * drops the resumption, the whole chain of frames is freed. The fixture resets the static loop,
 * the alert queue and the handler after each test.
 */
#include <toolkit/Alerts.hpp>
#include <toolkit/Flow.hpp>
#include <toolkit/UiLoop.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test gets a fresh loop and alert queue, and collects unhandled errors.
class FlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorded messages let each test check exactly which errors escaped their flows;
        // without a handler they would become alerts instead, as the test at 325 shows.
        toolkit::setUnhandledErrorHandler(
            [this](std::exception_ptr error) { errors.push_back(toolkit::errorMessage(error)); });
    }
    void TearDown() override {
        toolkit::AlertCenter::clear();
        toolkit::UiLoop::reset();
        toolkit::setUnhandledErrorHandler(nullptr);
    }
    std::vector<std::string> errors;
    std::vector<std::string> steps;
};

TEST_F(FlowTest, RunsEagerlyToItsFirstWaitAndResumesOnTheLoop) {
    toolkit::Completer<int> completer;
    auto flow = [&]() -> toolkit::Flow {
        steps.push_back("started");
        // The flow suspends here; the value later passed to complete() is what this co_await
        // yields.
        int value = co_await completer.wait();
        steps.push_back("resumed with " + std::to_string(value));
    };
    flow();
    steps.push_back("caller goes on");
    EXPECT_EQ(steps, (std::vector<std::string>{"started", "caller goes on"}));

    completer.complete(7);
    // Completing never resumes inline: the resumption is posted.
    EXPECT_EQ(steps.size(), 2u);
    toolkit::UiLoop::runUntilIdle();
    EXPECT_EQ(steps.back(), "resumed with 7");
}

TEST_F(FlowTest, CompletionFromAnotherThreadResumesOnTheLoopThread) {
    toolkit::Completer<void> completer;
    std::thread::id resumedOn;
    auto flow = [&]() -> toolkit::Flow {
        co_await completer.wait();
        resumedOn = std::this_thread::get_id();
    };
    flow();
    // Another thread hands the completion over by posting it, as the network layer does.
    std::thread worker([&] { toolkit::UiLoop::post([&] { completer.complete(); }); });
    worker.join();
    // Running the loop runs the completion the worker posted, and then the resumption that the
    // completion posts, both on this thread.
    toolkit::UiLoop::runUntilIdle();
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST_F(FlowTest, AnErrorLeavingAFlowReachesTheHandlerAndTheLoopGoesOn) {
    toolkit::Completer<void> completer;
    auto failing = [&]() -> toolkit::Flow {
        co_await completer.wait();
        throw std::runtime_error("disk full");
    };
    failing();
    completer.complete();
    bool laterWorkRan = false;
    // This is posted after the failing resumption, so it runs only if the loop keeps going once
    // the error has been handed to the handler.
    toolkit::UiLoop::post([&] { laterWorkRan = true; });
    toolkit::UiLoop::runUntilIdle();
    EXPECT_EQ(errors, (std::vector<std::string>{"disk full"}));
    EXPECT_TRUE(laterWorkRan);
}

TEST_F(FlowTest, WithoutAnInstalledHandlerAnErrorBecomesOneAlert) {
    // This replaces the fixture's handler for this test only; TearDown clears it either way.
    toolkit::setUnhandledErrorHandler(nullptr);
    auto failing = []() -> toolkit::Flow {
        throw std::runtime_error("boom");
        co_return;
    };
    failing();
    ASSERT_NE(toolkit::AlertCenter::current(), nullptr);
    EXPECT_EQ(toolkit::AlertCenter::current()->message, "boom");
    EXPECT_EQ(toolkit::AlertCenter::queued(), 1u);
}

TEST_F(FlowTest, ASecondAlertWaitsForTheFirst) {
    auto flow = [&](std::string name) -> toolkit::Flow {
        co_await toolkit::alert("Title", name, "OK");
        steps.push_back(name + " dismissed");
    };
    flow("first");
    flow("second");
    ASSERT_NE(toolkit::AlertCenter::current(), nullptr);
    EXPECT_EQ(toolkit::AlertCenter::current()->message, "first");
    EXPECT_EQ(toolkit::AlertCenter::queued(), 2u);

    ASSERT_TRUE(toolkit::AlertCenter::answer(0));
    toolkit::UiLoop::runUntilIdle();
    EXPECT_EQ(steps, (std::vector<std::string>{"first dismissed"}));
    ASSERT_NE(toolkit::AlertCenter::current(), nullptr);
    EXPECT_EQ(toolkit::AlertCenter::current()->message, "second");

    EXPECT_FALSE(toolkit::AlertCenter::answer(1)) << "a one-button alert has no second button";
    ASSERT_TRUE(toolkit::AlertCenter::answer(0));
    toolkit::UiLoop::runUntilIdle();
    EXPECT_EQ(steps.back(), "second dismissed");
    EXPECT_EQ(toolkit::AlertCenter::current(), nullptr);
}

TEST_F(FlowTest, ConfirmationGivesTheChosenButton) {
    std::vector<bool> answers;
    auto flow = [&]() -> toolkit::Flow {
        answers.push_back(co_await toolkit::confirm("Remove", "Sure?", "Remove", "Keep"));
    };
    for (auto [button, expected] : {std::pair{"Remove", true}, std::pair{"Keep", false}}) {
        flow();
        const auto* shown = toolkit::AlertCenter::current();
        ASSERT_NE(shown, nullptr);
        for (std::size_t i = 0; i < shown->buttons.size(); ++i) {
            if (shown->buttons[i].text == button) {
                toolkit::AlertCenter::answer(i);
            }
        }
        toolkit::UiLoop::runUntilIdle();
        EXPECT_EQ(answers.back(), expected) << button;
    }
}

TEST_F(FlowTest, IdleWaitsForCountedWorkButNotForThePerson) {
    // While this count of kind Work exists, runUntilIdle keeps waiting. The worker releases it on
    // the loop thread after about 30 ms by posting a reset.
    auto count = std::make_shared<toolkit::UiLoop::WaitCount>(toolkit::UiLoop::WaitKind::Work);
    std::thread worker([count = std::move(count)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // The lambda is mutable so that the moved-in shared_ptr can be reset; the reset runs on
        // the loop, where the count is watched.
        toolkit::UiLoop::post([count = std::move(count)]() mutable { count.reset(); });
    });
    EXPECT_TRUE(toolkit::UiLoop::runUntilIdle(std::chrono::seconds(5)));
    EXPECT_EQ(toolkit::UiLoop::outstanding(toolkit::UiLoop::WaitKind::Work), 0);
    worker.join();

    // A flow waiting on an alert holds no Work count, so the loop counts as idle and runUntilIdle
    // returns true well before the 200 ms limit.
    auto waitingOnPerson = []() -> toolkit::Flow { co_await toolkit::alert("T", "M", "OK"); };
    waitingOnPerson();
    EXPECT_TRUE(toolkit::UiLoop::runUntilIdle(std::chrono::milliseconds(200)));
}

TEST_F(FlowTest, DroppingAnUnansweredAlertEndsItsFlowWithoutResumingIt) {
    bool resumed = false;
    auto flow = [&]() -> toolkit::Flow {
        co_await toolkit::alert("T", "M", "OK");
        resumed = true;
    };
    flow();
    toolkit::AlertCenter::clear();
    toolkit::UiLoop::runUntilIdle();
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(errors.empty());
}

// ---- Steps that give back a value ----

toolkit::Task<int> doubled(toolkit::Wait<int> input) {
    // Awaiting the Wait suspends until its completer gives a value, which is then doubled.
    co_return 2 * co_await input;
}

toolkit::Task<int> failing(std::string why) {
    // The throw comes before the first suspension, yet the test at 442 shows it reaching the
    // awaiter, where it can be caught, rather than leaving at the call.
    throw std::runtime_error(why);
    co_return 0;
}

toolkit::Task<int> immediately(int value) {
    co_return value;
}

TEST_F(FlowTest, ATaskStartsWhenAwaitedAndGivesItsValueToItsAwaiter) {
    toolkit::Completer<int> input;
    bool started = false;
    auto step = [&]() -> toolkit::Task<int> {
        started = true;
        co_return co_await doubled(input.wait()) + 1;
    };
    // Calling the lambda only creates the task; its body, and so `started = true`, waits until the
    // task is awaited.
    auto task = step();
    EXPECT_FALSE(started) << "a task waits to be awaited";
    int result = 0;
    // The task is taken by value, so it moves into the flow's frame and lives as long as the flow.
    auto flow = [&](toolkit::Task<int> pending) -> toolkit::Flow { result = co_await pending; };
    flow(std::move(task));
    EXPECT_TRUE(started);
    input.complete(20);
    toolkit::UiLoop::runUntilIdle();
    // The input 20 is doubled to 40, and the outer step adds 1, giving 41.
    EXPECT_EQ(result, 41);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FlowTest, AnErrorInATaskReachesItsAwaiterWhichMayCatchIt) {
    std::string caught;
    auto flow = [&]() -> toolkit::Flow {
        try {
            (void)co_await failing("no connection");
        } catch (const std::exception& error) {
            caught = error.what();
        }
        (void)co_await failing("not caught");
    };
    // Both failing tasks throw without suspending, so both errors arise during this call: the
    // first is caught in the flow, and the second leaves it and reaches the handler.
    flow();
    EXPECT_EQ(caught, "no connection");
    EXPECT_EQ(errors, (std::vector<std::string>{"not caught"}));
}

TEST_F(FlowTest, ManyTasksThatFinishAtOnceDoNotGrowTheStack) {
    long long sum = 0;
    auto flow = [&]() -> toolkit::Flow {
        // The loop never runs here, so each task that finishes at once resumes its awaiter
        // directly. A million of them must not nest on the stack, or the stack would overflow
        // before the sum reached 1'000'000.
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
    auto completer = std::make_unique<toolkit::Completer<int>>();
    auto inner = [&](toolkit::Wait<int> wait) -> toolkit::Task<int> {
        Guard guard{&steps, "inner"};
        co_return co_await wait;
    };
    auto outer = [&](toolkit::Wait<int> wait) -> toolkit::Task<int> {
        Guard guard{&steps, "outer"};
        co_return co_await inner(std::move(wait));
    };
    auto flow = [&](toolkit::Wait<int> wait) -> toolkit::Flow {
        Guard guard{&steps, "flow"};
        (void)co_await outer(std::move(wait));
        steps.push_back("resumed");
    };
    flow(completer->wait());
    // Destroying the completer means the wait can never complete; the frames are then freed
    // innermost first, and "resumed" is never logged.
    completer.reset();
    EXPECT_EQ(steps, (std::vector<std::string>{"inner freed", "outer freed", "flow freed"}));
}

TEST_F(FlowTest, AResumptionTheLoopDropsFreesTheWholeChain) {
    struct Guard {
        std::vector<std::string>* log;
        ~Guard() { log->push_back("freed"); }
    };
    toolkit::Completer<int> completer;
    auto step = [&](toolkit::Wait<int> wait) -> toolkit::Task<int> { co_return co_await wait; };
    auto flow = [&](toolkit::Wait<int> wait) -> toolkit::Flow {
        Guard guard{&steps};
        (void)co_await step(std::move(wait));
        steps.push_back("resumed");
    };
    flow(completer.wait());
    // Completing only posts the resumption; the reset below discards it, so the frames must be
    // freed by the loop itself.
    completer.complete(1);
    toolkit::UiLoop::reset(); // the posted resumption never runs
    EXPECT_EQ(steps, (std::vector<std::string>{"freed"}));
}

} // namespace
