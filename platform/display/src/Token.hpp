#pragma once
#include <string>
#include <string_view>

namespace display::detail {

// 32 bytes from the system's random source, as 64 hex digits.
std::string makeToken();

// Compares in time that depends only on the lengths, so that a guess learns nothing from timing.
bool sameSecret(std::string_view given, std::string_view secret);

} // namespace display::detail
