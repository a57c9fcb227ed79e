#pragma once
// The settings of the device that the person changes on the device screen, and their checks.
#include <string>
#include <string_view>

namespace display::detail {

// The device's text size, chosen as in a phone's settings: "xs" to "xxxl", then the larger
// accessibility sizes "ax1" to "ax5". Pages draw the window at it.
constexpr std::string_view DefaultTextSize = "l";
bool isTextSize(std::string_view size);

// The device's appearance: "system" follows the browser's light or dark preference, "light" and
// "dark" hold whatever it prefers.
constexpr std::string_view DefaultAppearance = "system";
bool isAppearance(std::string_view appearance);

// The settings of the device that every page follows, as a phone's settings hold them.
struct DeviceSettings {
    std::string textSize{DefaultTextSize};
    std::string appearance{DefaultAppearance};
    bool operator==(const DeviceSettings&) const = default;
};

} // namespace display::detail
