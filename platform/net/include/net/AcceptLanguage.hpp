#pragma once
// The language a request asks its replies in, from the device's locale.
#include <string>
#include <string_view>

namespace net {

// The Accept-Language that a POSIX locale name asks for: "de_DE.UTF-8" gives "de-DE,de;q=0.9",
// "fr" gives "fr"; a name without a language ("", "C", "POSIX", or not a locale name) gives "en".
std::string acceptLanguageFor(std::string_view locale);
// The same for the device's language as it is now (core::deviceLocale()).
std::string deviceAcceptLanguage();

} // namespace net
