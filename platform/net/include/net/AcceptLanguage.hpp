#pragma once
// The languages a request asks its replies in: the one the application shows, then English.
#include <core/DeviceLanguage.hpp>

#include <string>

namespace net {

// The shown language with its region first, then the language alone, then English, each less
// wanted than the one before: "de-DE,de;q=0.9,en;q=0.8", "ar,en;q=0.9", "en-GB,en;q=0.9", "en".
std::string acceptLanguageFor(const core::ShownLanguage& language);
// The same for the language shown now.
std::string deviceAcceptLanguage();

} // namespace net
