#pragma once
#include <nlohmann/json.hpp>

namespace display::detail {

// Carries out one touch of a page on the key window, as a person's action: tap, focus, unfocus,
// text, choose, select, answer; or shows the rows a page scrolled to (rows). Returns false and
// changes nothing when the message is not a well-formed action on something a person can touch
// right now (a view of the top page that is enabled, not covered by an alert, an index in range,
// the alert that is on screen).
bool applyAction(const nlohmann::json& message);

} // namespace display::detail
