#pragma once
// The device screen against the real application: a fixture with a screen over a launched
// application, and one with a page of every control a person touches. The test's own HTTP and
// WebSocket clients run on the UI loop beside the server.
#include "support/AppDriver.hpp"
#include "support/PageState.hpp"
#include "support/ScreenClients.hpp"

#include <core/UiLoop.hpp>
#include <display/DeviceScreen.hpp>
#include <toolkit/Alerts.hpp>
#include <toolkit/Application.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace display_tests {
using nlohmann::json;
using namespace std::chrono_literals;

using support::closesAfter;
using support::fetch;
using support::findNamed;
using support::idOf;
using support::KeptAlive;
using support::PageClient;
using support::replyTo;
using support::runUntil;
using support::SlowClient;
using support::statusOf;
using support::withDefaults;

class DeviceScreenTest : public ::testing::Test {
protected:
    // Each callback captures this and calls into app, so the screen that stores them depends on
    // the fixture's member order.
    display::Lifecycle lifecycle() {
        return {
            .enterBackground = [this] { app.application().enterBackground(); },
            .enterForeground = [this] { app.application().enterForeground(); },
            .isForeground =
                [this] {
                    // Any state other than Background counts as foreground, so an inactive
                    // application still reports true.
                    return app.application().applicationState() !=
                           ios::UIApplicationState::Background;
                },
            .changeLanguage =
                [this](const std::string& locale) { app.application().changeLanguage(locale); },
        };
    }
    // The only Host value the server accepts is the loopback address with the port the screen
    // actually bound, which the system picks because port 0 was asked for.
    std::string host() const { return "127.0.0.1:" + std::to_string(screen.port()); }
    std::string origin() const { return "http://" + host(); }
    // Appends the launch token as the query, for example "/socket" becomes "/socket?token="
    // followed by the 64-character token.
    std::string withToken(const std::string& path) const {
        return path + "?token=" + screen.token();
    }
    // A page that opened its socket and drew the first state.
    json connect(PageClient& page) {
        // 101 is the WebSocket upgrade's Switching Protocols status; a failed open is recorded as
        // a failure, but connect still goes on to wait for a state.
        EXPECT_EQ(page.open(screen.port(), withToken("/socket"), host(), origin()), 101);
        return page.nextState();
    }

    support::AppDriver app;
    // Port 0 lets the system choose a free port, so this screen and any other screen a test
    // creates never share one.
    display::DeviceScreen screen{{.address = "127.0.0.1", .port = 0}, lifecycle()};
};

// A page with one of each control a person touches, presented over the start screen.
struct Plant {
    core::Text tag;
    // Lists the single field rows can bind by name; the row maker's label binds "tag" to it.
    static const auto& properties() {
        static const std::array list{core::Property<Plant>{"tag", &Plant::tag}};
        return list;
    }
};

class Board : public toolkit::Page {
public:
    // Each control is added to one stack and kept as a raw pointer into it, and the whole stack is
    // handed to the page by setContent at the end.
    Board() {
        auto stack = std::make_unique<toolkit::Stack>();
        entry = &named<toolkit::Entry>(*stack, "entry");
        lockedEntry = &named<toolkit::Entry>(*stack, "lockedEntry");
        // Each locked control is a disabled twin of an enabled one, so a test can send the same
        // touch to both and compare.
        lockedEntry->setEnabled(false);
        picker = &named<toolkit::Picker>(*stack, "picker");
        lockedPicker = &named<toolkit::Picker>(*stack, "lockedPicker");
        // Both pickers get the same three items in the same order, so one index names the same
        // item in either.
        for (auto* each : {picker, lockedPicker}) {
            for (auto item : {"Rosaceae", "Poaceae", "Lamiaceae"}) {
                each->addItem(std::string(item));
            }
        }
        lockedPicker->setEnabled(false);
        button = &named<toolkit::Button>(*stack, "button");
        lockedButton = &named<toolkit::Button>(*stack, "lockedButton");
        lockedButton->setEnabled(false);
        label = &named<toolkit::Label>(*stack, "label");
        list = &named<toolkit::RowList>(*stack, "list");
        list->setRowMaker([] {
            auto cell = std::make_unique<toolkit::RowView>();
            auto tag = std::make_unique<toolkit::Label>();
            tag->bindText("tag");
            cell->setView(std::move(tag));
            return cell;
        });
        list->setItems(toolkit::itemsOf(std::vector<Plant>{{"rose-01"}, {"mint-02"}}));
        // Taps on both buttons are recorded by name, including the locked one, so a test can see
        // whether a disabled button's tap reached the handler.
        for (auto* each : {button, lockedButton}) {
            each->tapped.connect([this](toolkit::View& sender, const toolkit::Tap&) {
                taps.push_back(sender.name());
            });
        }
        // Row indices are recorded in the order selections arrive.
        list->rowSelected.connect([this](toolkit::View&, const toolkit::RowSelection& args) {
            rows.push_back(args.index);
        });
        setContent(std::move(stack));
    }

    toolkit::Entry* entry;
    toolkit::Entry* lockedEntry;
    toolkit::Picker* picker;
    toolkit::Picker* lockedPicker;
    toolkit::Button* button;
    toolkit::Button* lockedButton;
    toolkit::Label* label;
    toolkit::RowList* list;
    std::vector<std::string> taps;
    std::vector<int> rows;

private:
    // Creates a V in the stack, names it, and returns the reference stack.add gave back; the
    // caller keeps its address.
    template <class V> V& named(toolkit::Stack& stack, std::string name) {
        auto& view = stack.add(std::make_unique<V>());
        view.setName(std::move(name));
        return view;
    }
};

class BoardTest : public DeviceScreenTest {
protected:
    // The page connects before the Board is presented, so its first state is the start screen;
    // stateWhere then skips states until one reports depth 1, the Board.
    void SetUp() override {
        startScreen = connect(page);
        auto presented = std::make_unique<Board>();
        board = presented.get();
        auto shown = app.window().modalStack().present(std::move(presented));
        app.runUntilIdle();
        // Stops SetUp if presentation has not finished after the loop went idle, because the
        // states below would never come.
        ASSERT_TRUE(shown.isDone());
        state = page.stateWhere([](const json& s) { return s["depth"] == 1; });
        page.statesBeforePong(); // nothing else is on its way
    }
    // View ids come from the server's state, so tests look them up by name in the Board's state
    // rather than guessing them.
    std::uint64_t id(const std::string& name) const { return idOf(state, name); }
    // Adds type and view to the extra fields, overwriting any of those keys already there;
    // touch("text", "entry", {{"text", "a"}}) gives {"text":"a","type":"text","view":<id of
    // entry>}.
    json touch(const std::string& type, const std::string& name, json extra = json::object()) {
        extra["type"] = type;
        extra["view"] = id(name);
        return extra;
    }

    PageClient page;
    json startScreen;
    json state;
    // Points at the Board after ownership passed to the modal stack; it stays null until SetUp
    // runs.
    Board* board = nullptr;
};

} // namespace display_tests
