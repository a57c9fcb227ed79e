#pragma once
#include <nlohmann/json.hpp>

#include <string_view>

namespace display::detail {

// A page's message as JSON; discarded when it is not JSON. An escape of half a surrogate pair
// (text a person typed can hold one) reads as U+FFFD rather than failing the whole message.
nlohmann::json readPageMessage(std::string_view text);

} // namespace display::detail
