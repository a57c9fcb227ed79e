// The alerts a flow waits on, and the alert an error that leaves a flow becomes.
#include <core/Errors.hpp>
#include <core/Flow.hpp>
#include <core/UiLoop.hpp>
#include <toolkit/Alerts.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each test gets a fresh loop and alert queue; no handler of unhandled errors is installed.
class AlertsTest : public ::testing::Test {
protected:
    // The error handler is static, so it is cleared here: with no handler, an error that leaves a
    // flow falls back to becoming an alert, which the first test relies on.
    void SetUp() override { core::setUnhandledErrorHandler(nullptr); }
    // The alert queue and the loop are static, so both are emptied after each test; otherwise an
    // alert or a posted resumption left by one test would show in the next.
    void TearDown() override {
        toolkit::AlertCenter::clear();
        core::UiLoop::reset();
    }
    std::vector<std::string> steps;
};

TEST_F(AlertsTest, WithoutAnInstalledHandlerAnErrorBecomesOneAlert) {
    // The co_return makes the lambda a coroutine; the throw comes before any suspension, so the
    // error leaves the flow during the call itself, and the alert is current without running the
    // loop.
    auto failing = []() -> core::Flow {
        throw std::runtime_error("boom");
        co_return;
    };
    failing();
    ASSERT_NE(toolkit::AlertCenter::current(), nullptr);
    EXPECT_EQ(toolkit::AlertCenter::current()->message, "boom");
    EXPECT_EQ(toolkit::AlertCenter::queued(), 1u);
}

TEST_F(AlertsTest, ASecondAlertWaitsForTheFirst) {
    auto flow = [&](std::string name) -> core::Flow {
        co_await toolkit::alert("Title", name, "OK");
        steps.push_back(name + " dismissed");
    };
    flow("first");
    flow("second");
    ASSERT_NE(toolkit::AlertCenter::current(), nullptr);
    EXPECT_EQ(toolkit::AlertCenter::current()->message, "first");
    // The count includes the alert being shown: two flows each wait on one alert, and only the
    // first is current.
    EXPECT_EQ(toolkit::AlertCenter::queued(), 2u);

    ASSERT_TRUE(toolkit::AlertCenter::answer(0));
    // Answering only posts the flow's resumption, so the loop must run before "first dismissed" is
    // recorded.
    core::UiLoop::runUntilIdle();
    EXPECT_EQ(steps, (std::vector<std::string>{"first dismissed"}));
    ASSERT_NE(toolkit::AlertCenter::current(), nullptr);
    EXPECT_EQ(toolkit::AlertCenter::current()->message, "second");

    EXPECT_FALSE(toolkit::AlertCenter::answer(1)) << "a one-button alert has no second button";
    ASSERT_TRUE(toolkit::AlertCenter::answer(0));
    core::UiLoop::runUntilIdle();
    EXPECT_EQ(steps.back(), "second dismissed");
    EXPECT_EQ(toolkit::AlertCenter::current(), nullptr);
}

TEST_F(AlertsTest, ConfirmationGivesTheChosenButton) {
    std::vector<bool> answers;
    auto flow = [&]() -> core::Flow {
        answers.push_back(co_await toolkit::confirm("Remove", "Sure?", "Remove", "Keep"));
    };
    // The button index is found by its text, so the test does not depend on the order in which
    // confirm lays out its buttons.
    for (auto [button, expected] : {std::pair{"Remove", true}, std::pair{"Keep", false}}) {
        flow();
        const auto* shown = toolkit::AlertCenter::current();
        ASSERT_NE(shown, nullptr);
        for (std::size_t i = 0; i < shown->buttons.size(); ++i) {
            if (shown->buttons[i].text == button) {
                toolkit::AlertCenter::answer(i);
            }
        }
        core::UiLoop::runUntilIdle();
        EXPECT_EQ(answers.back(), expected) << button;
    }
}

TEST_F(AlertsTest, DroppingAnUnansweredAlertEndsItsFlowWithoutResumingIt) {
    bool resumed = false;
    auto flow = [&]() -> core::Flow {
        co_await toolkit::alert("T", "M", "OK");
        resumed = true;
    };
    flow();
    // Clearing drops the waiting alert; its flow is ended without resuming, so `resumed` stays
    // false and no error is raised.
    toolkit::AlertCenter::clear();
    core::UiLoop::runUntilIdle();
    EXPECT_FALSE(resumed);
    EXPECT_EQ(toolkit::AlertCenter::current(), nullptr) << "no error became an alert";
}

} // namespace
