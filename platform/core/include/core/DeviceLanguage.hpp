#pragma once
// The device's language, a setting of the device as on a phone: it starts as the locale the
// application was started in and changes when the person chooses another language on the device.
// It is read and checked once, here; everything else follows the language the application shows.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// A locale name, read and checked: a language of two or three letters, perhaps a script and a
// region. Nothing else of the name (a codeset, an unknown modifier) is kept.
struct LocaleName {
    std::string language; // "sr"
    std::string script;   // "Latn", from a tag or a modifier such as "@latin"
    std::string region;   // "RS", "419"
    bool operator==(const LocaleName&) const = default;
    // As BCP 47 writes it: "sr-Latn-RS".
    std::string tag() const;
};

// Reads a POSIX name or a BCP 47 tag, with `_` or `-` between its parts and perhaps a codeset
// and a modifier: "de_DE.UTF-8", "de-DE", "sr_RS@latin", "sr-Latn-RS". None for a name without a
// language ("", "C", "POSIX") and for anything else it cannot read, however long.
std::optional<LocaleName> readLocaleName(std::string_view name);

// The locale the environment names: the first of LC_ALL, LC_MESSAGES and LANG that is set, as it
// is written, or "" when none is.
std::string environmentLocale();

// The language the application shows, one of those it speaks: what the plural rules, the numbers,
// the page's language and direction and the languages requests ask for all follow.
struct ShownLanguage {
    std::string language = "en"; // a tag of the spoken languages
    std::string region;          // the device's region, when its language is the one shown
    bool rightToLeft = false;
    bool operator==(const ShownLanguage&) const = default;
    // "de-DE", or "de" without a region.
    std::string tag() const;
    std::string_view direction() const { return rightToLeft ? "rtl" : "ltr"; }
};

// The language shown for a device's locale: its language when spoken, else the first spoken one.
ShownLanguage shownLanguageFor(const std::optional<LocaleName>& device,
                               std::span<const std::string> spoken);

// The languages the application speaks, as tags; the first fills any gap. English until set.
void setSpokenLanguages(std::vector<std::string> tags);

// The device's locale: the environment's, read at the first ask, until one is chosen.
std::optional<LocaleName> deviceLocale();
// The person chose another locale for the device ("de"); one it cannot read is none. False when
// that is the locale the device already has.
bool setDeviceLocale(std::string_view name);

// The language shown now, kept as one value until the device's locale or the spoken languages
// change. Any thread may ask.
ShownLanguage shownLanguage();

} // namespace core
