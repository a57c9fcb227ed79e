// The busy indicator, as every screen that asks the service shares it among its loads: on while
// any of them is out, whichever ends first, and the button that is off meanwhile with it.
#include "support/AppDriver.hpp"
#include "support/Plants.hpp"
#include "support/TestServer.hpp"

#include <record_drill_down/RecordDrillDownScreen.hpp>
#include <record_query/RecordQueryScreen.hpp>
#include <remote/RemoteQuery.hpp>
#include <resources/Resources.hpp>
#include <submit_record/SubmitRecordScreen.hpp>
#include <toolkit/Alerts.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace {

using support::ScriptedReply;

// Starts two loads on a screen, in order: each is received by the service before the next
// starts.
using StartLoads = std::function<void(support::AppDriver&, std::int32_t plant,
                                      const std::function<void()>& received)>;

struct BusyScreen {
    const char* name;
    StartLoads start;
    std::string_view button; // off while a load is out; none when the screen keeps it on
};

// Named in test output by its name alone.
void PrintTo(const BusyScreen& screen, std::ostream* out) {
    *out << screen.name;
}

const BusyScreen Screens[] = {
    {"Query",
     [](support::AppDriver& app, std::int32_t, const std::function<void()>& received) {
         app.tap("actionButton");
         app.choose("recordPicker", 0);
         app.choose("taskPicker", 0);
         app.choose("monthPicker", 4);
         // The same choices twice: neither query makes the other out of date.
         auto& query = app.find<toolkit::Button>("queryButton");
         query.tap();
         received();
         query.tap();
     },
     {}},
    {"Shopping",
     [](support::AppDriver& app, std::int32_t plant, const std::function<void()>& received) {
         app.tap("shopButton");
         auto& screen = app.top<screens::RecordDrillDownScreen>();
         screen.loadSecondLevel(plant);
         received();
         screen.loadFourthLevel("Pruning", "Shears", plant);
     },
     "actionButton"},
    {"Register",
     [](support::AppDriver& app, std::int32_t, const std::function<void()>& received) {
         app.tap("registerButton");
         app.type("keyEntry", "IRIS-2");
         app.type("secondTextEntry", "Blue flag");
         app.chooseText("choicePicker", res::ChoiceItemTexts[13]);
         auto& submit = app.find<toolkit::Button>("submitButton");
         submit.tap();
         received();
         submit.tap();
     },
     {}},
};

class BusyIndicatorTest : public ::testing::TestWithParam<BusyScreen> {
protected:
    BusyIndicatorTest() { remote::setServiceBaseAddressForTesting(server.baseAddress()); }
    ~BusyIndicatorTest() override { remote::setServiceBaseAddressForTesting(std::nullopt); }

    // Whether the screen's busy state shows as `busy`: the indicator, and the button where
    // the screen turns it off.
    void expectBusy(bool expected) {
        EXPECT_EQ(app.find<toolkit::BusyIndicator>("busyIndicator").busy(), expected);
        if (const auto button = GetParam().button; !button.empty()) {
            EXPECT_EQ(app.find<toolkit::Button>(button).enabled(), !expected);
        }
    }
    // Answers every alert on screen without waiting for the loads still out.
    void answerAll() {
        while (app.alert()) {
            ASSERT_TRUE(toolkit::AlertCenter::answer(0));
            app.runUntilInFlight(1);
        }
    }

    support::TestServer server;
    support::AppDriver app;
};

// The first load is held until the second has ended (its alert read, where it has one): the
// indicator stays on and the button off for the first, and both come back once it ends.
TEST_P(BusyIndicatorTest, StaysOnWhileAnyLoadIsOut) {
    const auto plant = support::storePlants({support::plant("rose")}).front().id;
    auto held = std::make_shared<support::Gate>();
    auto loads = std::make_shared<std::atomic<int>>(0);
    auto firstReceived = std::make_shared<std::promise<void>>();
    auto received = firstReceived->get_future();
    // Every load gets an empty list; the picture a choice looks up is not one of them.
    server.on(std::string(res::ImageLookupHead), ScriptedReply::json("[]"));
    server.on("", [=](const std::string&) {
        auto reply = ScriptedReply::json("[]");
        if (++*loads == 1) {
            reply.gate = held;
            firstReceived->set_value();
        }
        return reply;
    });
    GetParam().start(app, plant, [&] {
        ASSERT_EQ(received.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    });
    app.runUntilInFlight(1);
    answerAll();
    app.runUntilInFlight(1);
    EXPECT_EQ(*loads, 2);
    // The first load is still out.
    expectBusy(true);

    held->open();
    app.runUntilInFlight(0);
    answerAll();
    app.runUntilIdle();
    EXPECT_EQ(app.alert(), nullptr);
    expectBusy(false);
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, BusyIndicatorTest, ::testing::ValuesIn(Screens),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
