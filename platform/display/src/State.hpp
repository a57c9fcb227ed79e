#pragma once
#include <nlohmann/json.hpp>

namespace display::detail {

// What the screen shows: the top page of the key window as a view tree, the depth of the modal
// stack and the alert on screen (null when none). Null page before launch.
nlohmann::json windowState();

} // namespace display::detail
