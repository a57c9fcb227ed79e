/*
 * Builds an Accept-Language value: the shown tag, then the bare language when a region was given,
 * then English unless the language is English.
 */
#include "net/AcceptLanguage.hpp"

#include <array>
#include <string_view>

namespace net {

std::string acceptLanguageFor(const core::ShownLanguage& language) {
    static constexpr std::string_view Fallback = "en";
    static constexpr std::array<std::string_view, 2> Weights{";q=0.9", ";q=0.8"};
    std::string out = language.tag();
    std::size_t lower = 0;
    const auto add = [&](std::string_view tag) {
        out += ',';
        out += tag;
        // At most two tags are added, one per entry of Weights: "de-DE" gives de;q=0.9 and then
        // en;q=0.8.
        out += Weights[lower++];
    };
    if (!language.region.empty()) {
        add(language.language);
    }
    if (language.language != Fallback) {
        add(Fallback);
    }
    return out;
}

std::string deviceAcceptLanguage() {
    return acceptLanguageFor(core::shownLanguage());
}

} // namespace net
