#pragma once
// The languages the stand-in answers in: those of the application, English for any other.
#include <resources/Text.hpp>

#include <array>
#include <string_view>

namespace service {

// One text in each language, in the order of res::Language.
using Words = std::array<std::string_view, res::LanguageCount>;

constexpr std::string_view in(const Words& words, res::Language language) {
    return words[static_cast<std::size_t>(language)];
}

// The language an Accept-Language header asks for first among those the service speaks
// ("fr-CH, fr;q=0.9, en;q=0.8" gives French); English when it asks for none of them.
res::Language languageAsked(std::string_view acceptLanguage);

// Why a registration is refused, as the reply's message says it to a person.
enum class RefusalReason {
    BlankTag,
    LongTag,
    ControlInTag,
    BlankNickname,
    LongNickname,
    ControlInNickname,
    UnknownFamily,
    TagTaken,
};
std::string_view messageOf(RefusalReason reason, res::Language language);

} // namespace service
