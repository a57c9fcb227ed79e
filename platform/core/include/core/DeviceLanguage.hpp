#pragma once
// The device's language, a setting of the device as on a phone: it starts as the locale the
// application was started in and changes when the person chooses another language on the device.
#include <string>

namespace core {

// The locale the environment names: the first of LC_ALL, LC_MESSAGES and LANG that is set, or
// "" when none is.
std::string environmentLocale();

// The device's locale name: "de_DE.UTF-8" as the environment gives it, "de" as the device screen
// chooses it. Until one is chosen, environmentLocale() as it was at the first ask.
std::string deviceLocale();
void setDeviceLocale(std::string locale);

} // namespace core
