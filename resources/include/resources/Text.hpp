#pragma once
// A named text in every language the application speaks, read in the device's language.
#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace res {

// The languages of the texts, English first: it fills any gap in the others.
enum class Language : unsigned char { English, German, French, Spanish, Arabic };
inline constexpr std::size_t LanguageCount = 5;
// Their tags as BCP 47 and the device write them, in the order of `Language`.
inline constexpr std::array<std::string_view, LanguageCount> LanguageTags{"en", "de", "fr", "es",
                                                                          "ar"};

constexpr std::string_view tagOf(Language language) {
    return LanguageTags[static_cast<std::size_t>(language)];
}

// The language a BCP 47 tag names ("de", "de-AT"), by its language subtag; none for a language
// the texts are not written in. Locale names as the environment writes them are read by the
// platform, which gives the shown language as a tag.
constexpr std::optional<Language> languageOf(std::string_view tag) {
    const auto language = tag.substr(0, tag.find('-'));
    for (std::size_t i = 0; i < LanguageCount; ++i) {
        const auto known = LanguageTags[i];
        bool same = language.size() == known.size();
        for (std::size_t c = 0; same && c < known.size(); ++c) {
            same = (language[c] | 0x20) == known[c];
        }
        if (same) {
            return static_cast<Language>(i);
        }
    }
    return std::nullopt;
}

// A text of a person, the register or the service set into a sentence of the application: it
// keeps its own direction (its first strong letter's) and leaves the sentence's alone, so that
// "376-MINT" or an English detail reads in order inside Arabic. Between U+2068 and U+2069.
inline std::string isolated(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 6);
    // NOLINTNEXTLINE(misc-misleading-bidirectional): the isolate is closed after the text
    out += "\u2068";
    out += text;
    out += "\u2069";
    return out;
}

namespace detail {
inline std::atomic<Language> current{Language::English};
}

// The language texts are read in: the device's, as the application last heard it.
inline Language currentLanguage() {
    return detail::current.load(std::memory_order_relaxed);
}
inline void setCurrentLanguage(Language language) {
    detail::current.store(language, std::memory_order_relaxed);
}

class Text {
public:
    constexpr explicit Text(std::array<std::string_view, LanguageCount> texts) : texts_(texts) {}
    constexpr std::string_view in(Language language) const {
        return texts_[static_cast<std::size_t>(language)];
    }
    // What is sent or stored, whatever the device's language.
    constexpr std::string_view canonical() const { return in(Language::English); }
    operator std::string_view() const { return in(currentLanguage()); }
    friend bool operator==(const Text& text, std::string_view other) {
        return std::string_view(text) == other;
    }

private:
    std::array<std::string_view, LanguageCount> texts_;
};

// A list of texts shown one by one (a picker's items); item i means the same in every language.
template <std::size_t N> class TextList {
public:
    using Items = std::array<std::string_view, N>;
    constexpr explicit TextList(std::array<Items, LanguageCount> texts) : texts_(texts) {}
    constexpr const Items& in(Language language) const {
        return texts_[static_cast<std::size_t>(language)];
    }
    // What is sent or stored, whatever the device's language.
    constexpr const Items& canonical() const { return in(Language::English); }
    const Items& shown() const { return in(currentLanguage()); }
    // How the device's language shows a canonical value; a value of none of the items as it is.
    std::string_view shownFor(std::string_view value) const {
        for (std::size_t i = 0; i < N; ++i) {
            if (canonical()[i] == value) {
                return shown()[i];
            }
        }
        return value;
    }

    constexpr std::size_t size() const { return N; }
    std::string_view operator[](std::size_t index) const { return shown()[index]; }
    auto begin() const { return shown().begin(); }
    auto end() const { return shown().end(); }

private:
    std::array<Items, LanguageCount> texts_;
};

} // namespace res
