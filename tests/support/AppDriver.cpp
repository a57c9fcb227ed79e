/*
 * Starts the application in this process with its data home set to a fresh temporary folder, then
 * acts on it as a person would and pumps the UI loop after every action. Each action finds a typed
 * view on the key window's top page and applies the toolkit call. A refusal becomes a logic_error;
 * otherwise the loop runs until idle, so the next check sees the settled screen. Alerts are read
 * and answered through the alert center. The two dismiss calls share the private one-button helper
 * and differ only in how long they run the loop afterwards.
 */
#include "support/AppDriver.hpp"

#include <app/Main.hpp>
#include <core/UiLoop.hpp>
#include <toolkit/Alerts.hpp>

#include <cstdlib>
#include <unistd.h>

namespace support {
namespace fs = std::filesystem;

TempFolder::TempFolder() {
    // mkdtemp rewrites the trailing six X characters in place, so the string must be writable and
    // must end with them. The folder it makes is owner-only.
    std::string pattern = (fs::temp_directory_path() / "plant-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Owner rights are added back to the folder itself first, so a test that made it read-only
    // does not stop remove_all. Both calls report into `ignored` because a destructor must not
    // throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

AppDriver::AppDriver(ios::NSDictionary launchOptions) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): set before the application starts any thread
    ::setenv("XDG_DATA_HOME", sandbox_.path().c_str(), 1);
    // app::main has to return here, so the constructor can go on to drive the loop itself through
    // runUntilIdle.
    ios::LaunchControl::setDeferMainLoop(true);
    ios::LaunchControl::setLaunchOptions(std::move(launchOptions));
    // argv is built from writable storage and ends with a null pointer. The argc of 1 counts only
    // the program name.
    char name[] = "plant-register";
    char* argv[] = {name, nullptr};
    exitStatus_ = app::main(1, argv);
    // Lets start-up finish before the first action; this throws if start-up takes longer than the
    // default 20 seconds.
    runUntilIdle();
}

AppDriver::~AppDriver() {
    try {
        // Gives pending work a shorter limit. Any failure is swallowed, both because a destructor
        // must not throw and because shutdown still has to run.
        core::UiLoop::runUntilIdle(std::chrono::seconds(5));
    } catch (...) {
    }
    ios::LaunchControl::shutdown();
}

ios::UIApplication& AppDriver::application() const {
    auto* application = ios::UIApplication::sharedApplication();
    if (!application) {
        throw std::logic_error("the application is not running");
    }
    return *application;
}

toolkit::Window& AppDriver::window() const {
    auto* window = toolkit::Window::key();
    if (!window) {
        throw std::logic_error("there is no key window");
    }
    return *window;
}

toolkit::Page& AppDriver::topPage() const {
    auto* page = window().topPage();
    if (!page) {
        throw std::logic_error("the window shows no page");
    }
    return *page;
}

std::size_t AppDriver::modalDepth() const {
    // Counts the pages on the window's modal stack; the root page is not among them.
    return window().modalStack().pages().size();
}

toolkit::View& AppDriver::findView(std::string_view name) const {
    auto* view = topPage().findByName(name);
    if (!view) {
        throw std::logic_error("the top page has no view named '" + std::string(name) + "'");
    }
    return *view;
}

void AppDriver::tap(std::string_view button) {
    // A tap while an alert is up is refused, instead of reaching the page beneath it.
    if (alert()) {
        throw std::logic_error("an alert covers the screen");
    }
    // Button::tap reports false for a disabled button; the loop then does not run.
    if (!find<toolkit::Button>(button).tap()) {
        throw std::logic_error("button '" + std::string(button) + "' is disabled");
    }
    runUntilIdle();
}

void AppDriver::type(std::string_view entry, std::string text) {
    auto& view = find<toolkit::Entry>(entry);
    if (!view.enabled()) {
        throw std::logic_error("entry '" + std::string(entry) + "' is disabled");
    }
    // Focus comes before typing, so the text goes to this entry.
    view.focus();
    view.typeText(std::move(text));
    runUntilIdle();
}

void AppDriver::choose(std::string_view picker, int index) {
    if (!find<toolkit::Picker>(picker).choose(index)) {
        throw std::logic_error("picker '" + std::string(picker) + "' has no item " +
                               std::to_string(index));
    }
    runUntilIdle();
}

void AppDriver::chooseText(std::string_view picker, std::string_view itemText) {
    const auto& items = find<toolkit::Picker>(picker).items();
    // Null items are skipped. The first item whose text equals itemText is chosen by its index, so
    // a later duplicate is never chosen.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] && *items[i] == itemText) {
            choose(picker, static_cast<int>(i));
            return;
        }
    }
    throw std::logic_error("picker '" + std::string(picker) + "' has no item '" +
                           std::string(itemText) + "'");
}

void AppDriver::selectRow(std::string_view list, int row) {
    if (!find<toolkit::RowList>(list).selectRow(row)) {
        throw std::logic_error("list '" + std::string(list) + "' has no row " +
                               std::to_string(row));
    }
    runUntilIdle();
}

void AppDriver::showRows(std::string_view list, int top, int count) {
    find<toolkit::RowList>(list).showRows(top, count);
    runUntilIdle();
}

const toolkit::RowView& AppDriver::row(std::string_view list, int index) const {
    const auto& shown = find<toolkit::RowList>(list);
    // Row views exist only for a run of items starting at firstRow. For example, with firstRow 10
    // and 5 row views, index 12 maps to slot 2, while indexes 9 and 15 throw. The index < firstRow
    // test also covers a negative difference that wrapped in the cast.
    const auto at = static_cast<std::size_t>(index - shown.firstRow());
    if (index < shown.firstRow() || at >= shown.rows().size()) {
        throw std::logic_error("list '" + std::string(list) + "' has no row view for item " +
                               std::to_string(index));
    }
    return *shown.rows()[at];
}

const toolkit::AlertRequest* AppDriver::alert() const {
    return toolkit::AlertCenter::current();
}

void AppDriver::answer(std::string_view buttonText) {
    const auto* shown = alert();
    if (!shown) {
        throw std::logic_error("no alert is shown");
    }
    // Buttons are matched by text, and the first match wins. Its position is what
    // AlertCenter::answer takes.
    for (std::size_t i = 0; i < shown->buttons.size(); ++i) {
        if (shown->buttons[i].text == buttonText) {
            toolkit::AlertCenter::answer(i);
            runUntilIdle();
            return;
        }
    }
    throw std::logic_error("the alert has no button '" + std::string(buttonText) + "'");
}

void AppDriver::dismissAlert(std::string_view message) {
    answerOneButtonAlert(message);
    runUntilIdle();
}

// Unlike dismissAlert, this does not wait for idle, because idle would not come while `held`
// requests stay in flight.
void AppDriver::dismissAlertWhileHeld(std::string_view message, int held) {
    answerOneButtonAlert(message);
    runUntilInFlight(held);
}

void AppDriver::answerOneButtonAlert(std::string_view message) {
    const auto* shown = alert();
    if (!shown) {
        throw std::logic_error("no alert is shown; expected '" + std::string(message) + "'");
    }
    if (shown->message != message) {
        throw std::logic_error("the alert says '" + shown->message + "'; expected '" +
                               std::string(message) + "'");
    }
    // The alert is answered with button 0 only when that is its single button.
    if (shown->buttons.size() != 1) {
        throw std::logic_error("the alert is not a one-button alert");
    }
    toolkit::AlertCenter::answer(0);
}

void AppDriver::background() {
    application().enterBackground();
    runUntilIdle();
}

void AppDriver::foreground() {
    application().enterForeground();
    runUntilIdle();
}

void AppDriver::runUntilIdle(std::chrono::milliseconds limit) {
    if (!core::UiLoop::runUntilIdle(limit)) {
        throw std::runtime_error("the application did not become idle in time");
    }
}

// The clock is checked only after `done`, so a condition that already holds returns at once, even
// with a zero limit. Between checks the loop runs in slices of at most 5 ms. A slice that does not
// reach idle is not an error here; only the overall limit is.
void AppDriver::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            throw std::runtime_error("what was waited for did not come in time");
        }
        (void)core::UiLoop::runUntilIdle(std::chrono::milliseconds(5));
    }
}

void AppDriver::runUntilInFlight(int count, std::chrono::milliseconds limit) {
    using core::UiLoop;
    const auto end = std::chrono::steady_clock::now() + limit;
    // Polls the count of outstanding Work waits, running 5 ms of loop between polls. For example,
    // with count 1 and three requests in flight, it stops once two of them have ended.
    while (UiLoop::outstanding(UiLoop::WaitKind::Work) > count) {
        if (std::chrono::steady_clock::now() > end) {
            throw std::runtime_error("the requests did not end in time");
        }
        (void)UiLoop::runUntilIdle(std::chrono::milliseconds(5));
    }
    // The resumptions the ended requests posted.
    (void)UiLoop::runUntilIdle(std::chrono::milliseconds(50));
}

} // namespace support
