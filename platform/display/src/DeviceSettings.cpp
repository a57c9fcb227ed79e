/*
 * Checks whether a text size or an appearance is one of the fixed names, comparing exactly and
 * with case, so "L" or "Dark" is refused.
 */
#include "DeviceSettings.hpp"

#include <algorithm>
#include <array>

namespace display::detail {

bool isTextSize(std::string_view size) {
    static constexpr std::array<std::string_view, 12> Sizes{
        "xs", "s", "m", "l", "xl", "xxl", "xxxl", "ax1", "ax2", "ax3", "ax4", "ax5"};
    return std::find(Sizes.begin(), Sizes.end(), size) != Sizes.end();
}

bool isAppearance(std::string_view appearance) {
    return appearance == "system" || appearance == "light" || appearance == "dark";
}

} // namespace display::detail
