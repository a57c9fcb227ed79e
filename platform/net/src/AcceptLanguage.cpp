#include "net/AcceptLanguage.hpp"

#include <core/DeviceLanguage.hpp>

#include <algorithm>
#include <cctype>

namespace net {

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::string acceptLanguageFor(std::string_view locale) {
    // language[_territory][.codeset][@modifier]
    locale = locale.substr(0, std::min(locale.find('.'), locale.find('@')));
    const auto underscore = locale.find('_');
    const auto language = locale.substr(0, underscore);
    const auto territory =
        underscore == std::string_view::npos ? std::string_view{} : locale.substr(underscore + 1);
    const bool languageValid = language.size() >= 2 && language.size() <= 3 &&
                               std::all_of(language.begin(), language.end(), isLetter);
    const bool territoryValid =
        (territory.size() == 2 && std::all_of(territory.begin(), territory.end(), isLetter)) ||
        (territory.size() == 3 && std::all_of(territory.begin(), territory.end(),
                                              [](char c) { return c >= '0' && c <= '9'; }));
    if (!languageValid || (underscore != std::string_view::npos && !territoryValid)) {
        return "en";
    }
    std::string tag;
    for (char c : language) {
        tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (territory.empty()) {
        return tag;
    }
    std::string full = tag + "-";
    for (char c : territory) {
        full += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return full + "," + tag + ";q=0.9";
}

std::string deviceAcceptLanguage() {
    return acceptLanguageFor(core::deviceLocale());
}

} // namespace net
