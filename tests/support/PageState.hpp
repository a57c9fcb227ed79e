#pragma once
// The device screen's window as a page draws it: the first snapshot, then every change message
// applied the way the page script applies it. Tests compare it with a fresh snapshot, so that a
// change the server leaves out or sends wrong shows as a difference.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace support {

class PageState {
public:
    // Takes a message the server sent: a snapshot replaces the window, a change is applied to it.
    // False for any other message (a reply).
    bool take(const nlohmann::json& message);

    const nlohmann::json& window() const { return window_; }
    // The change messages taken, as sent.
    const std::vector<std::string>& changeTexts() const { return changeTexts_; }

private:
    nlohmann::json window_ = nlohmann::json::object();
    std::vector<std::string> changeTexts_;
};

// A view tree with what a whole view leaves out filled in as the page takes it (no name, filling
// its place, no children, the label's look of a new label).
nlohmann::json withDefaults(nlohmann::json node);

// The first view named `name` in a view tree, or null.
const nlohmann::json* findNamed(const nlohmann::json& node, const std::string& name);

// The id of the view named `name` on the window's page; a test failure and 0 when there is none.
std::uint64_t idOf(const nlohmann::json& window, const std::string& name);

} // namespace support
