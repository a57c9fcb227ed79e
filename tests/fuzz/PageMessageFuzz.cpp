// The device screen's page messages, read and carried out on the launched application as the
// server does it, with the loop run until idle after each. Each input starts from the state just
// after launch, so that a crash reproduces from its input alone: an input that changed anything
// is followed by a new launch.
//
// Ids differ from launch to launch, so small numbers stand for what is on screen: a "view" below
// 64 names the view at that place of the top page (in tree order, the page itself first), an
// "alert" below 64 the alert on screen. Any other value reaches the application as it is.
#include "Actions.hpp"
#include "PageMessage.hpp"

#include <app/Main.hpp>
#include <core/Errors.hpp>
#include <core/UiLoop.hpp>
#include <ios/UIKit.hpp>
#include <remote/RemoteQuery.hpp>
#include <toolkit/Alerts.hpp>
#include <toolkit/Application.hpp>
#include <toolkit/Views.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

// The views of the tree under `view`, the view itself first.
void inOrder(toolkit::View& view, std::vector<toolkit::View*>& views) {
    views.push_back(&view);
    for (auto* child : view.children()) {
        inOrder(*child, views);
    }
}

void placeOnScreen(json& message) {
    if (auto view = message.find("view");
        view != message.end() && view->is_number_unsigned() && view->get<std::uint64_t>() < 64) {
        std::vector<toolkit::View*> views;
        if (auto* window = toolkit::Window::key(); window && window->topPage()) {
            inOrder(*window->topPage(), views);
        }
        const auto place = view->get<std::size_t>();
        if (place < views.size()) {
            *view = views[place]->id();
        }
    }
    if (auto alert = message.find("alert");
        alert != message.end() && alert->is_number_unsigned() && alert->get<std::uint64_t>() < 64) {
        if (const auto* shown = toolkit::AlertCenter::current()) {
            *alert = shown->id;
        }
    }
}

struct Launch {
    Launch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "plant-fuzz-XXXXXX");
        if (!::mkdtemp(pattern.data())) {
            std::abort();
        }
        folder = pattern;
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        // Nothing listens on the discard port of this machine: every request fails at once.
        remote::setServiceBaseAddressForTesting("http://127.0.0.1:9/");
        ios::LaunchControl::setDeferMainLoop(true);
        char name[] = "plant-register";
        char* argv[] = {name, nullptr};
        if (app::main(1, argv) != 0) {
            std::abort();
        }
        core::UiLoop::runUntilIdle(std::chrono::seconds(5));
    }
    ~Launch() {
        ios::LaunchControl::shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The last launch is left to the process's end (the toolkit's own statics go before it),
    // only its folder is removed.
    static Launch* launch = nullptr;
    static std::uint64_t launched = 0;
    if (!launch || toolkit::Changes::generation() != launched) {
        delete std::exchange(launch, nullptr);
        launch = new Launch();
        launched = toolkit::Changes::generation();
        static const bool cleaned = [] {
            return std::atexit([] {
                       std::error_code ignored;
                       std::filesystem::remove_all(launch->folder, ignored);
                   }) == 0;
        }();
        (void)cleaned;
    }
    json message = display::detail::readPageMessage(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!message.is_object()) {
        return 0;
    }
    placeOnScreen(message);
    try {
        display::detail::applyAction(message);
    } catch (...) {
        // As the server does: what the application's handlers let escape is its own error.
        core::reportUnhandledError(std::current_exception());
    }
    core::UiLoop::runUntilIdle(std::chrono::seconds(5));
    return 0;
}
