#include "core/DeviceLanguage.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace core {
namespace {

// Requests read it off the UI thread.
std::mutex guard;
std::optional<std::string> chosen;

} // namespace

std::string environmentLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value) {
            return value;
        }
    }
    return {};
}

std::string deviceLocale() {
    const std::lock_guard lock(guard);
    if (!chosen) {
        chosen = environmentLocale();
    }
    return *chosen;
}

void setDeviceLocale(std::string locale) {
    const std::lock_guard lock(guard);
    chosen = std::move(locale);
}

} // namespace core
