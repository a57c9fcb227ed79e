#pragma once
// What the device screen tells its pages of the window, written straight as JSON text.
#include "DeviceSettings.hpp"

#include <core/DeviceLanguage.hpp>
#include <toolkit/Views.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace display::detail {

// The whole window: the top page of the key window as a view tree, the depth of the modal stack,
// the alert on screen (null when none), whether the application is in the foreground, the
// device's settings and the language shown, with its direction. Null page before launch.
std::string snapshotText(bool foreground, const DeviceSettings& settings,
                         const core::ShownLanguage& language);

// The changes of one loop turn, written against what the pages were told before.
class WindowChanges {
public:
    // One message body: the whole top page when another page came to the top, else the views of
    // the top page that changed and how; the alert when it came or went; the language shown when
    // it changed; the foreground always.
    std::string write(const toolkit::ChangeBatch& batch, bool foreground);
    // Only the foreground, for a change of the life-cycle.
    static std::string foregroundOnly(bool foreground);
    // Only the device's settings, when the person changed one.
    static std::string settingsOnly(const DeviceSettings& settings);
    // Only the language shown and its direction, when the person chose another.
    static std::string languageOnly(const core::ShownLanguage& language);

private:
    std::uint64_t page_ = 0; // the top page the pages were last sent whole
    std::size_t depth_ = 0;
    std::optional<core::ShownLanguage> language_; // as the pages were last told it
};

} // namespace display::detail
