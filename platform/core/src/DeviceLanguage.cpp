/*
 * Parses POSIX locale names and language tags into a LocaleName, reads the device's locale from
 * the environment once, and chooses the language shown from the spoken languages and that locale.
 * The device locale, the read flag, the spoken list and the cached shown language are shared under
 * one mutex. Changing the spoken list or the device locale clears the cache, and shownLanguage
 * rebuilds it on its next call.
 */
#include "core/DeviceLanguage.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace core {
namespace {

// No locale name comes near this; a longer one is not read at all.
constexpr std::size_t LongestName = 64;

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// Empty text fails, so an empty modifier or codeset ("en_US.") rejects the whole name.
bool allOf(std::string_view text, bool (*test)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), test);
}
char lower(char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}
char upper(char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

// The scripts that POSIX modifiers name; other modifiers ("@euro") say nothing of the language.
std::string_view scriptOfModifier(std::string_view modifier) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> Scripts{{
        {"latin", "Latn"},
        {"cyrillic", "Cyrl"},
        {"devanagari", "Deva"},
        {"arabic", "Arab"},
    }};
    for (const auto& [name, script] : Scripts) {
        if (modifier == name) {
            return script;
        }
    }
    // An empty script leaves LocaleName::script unset.
    return {};
}

// Only a bare language code matches; "ar-EG" would not.
bool writesRightToLeft(std::string_view language) {
    static constexpr std::array<std::string_view, 9> Languages{"ar", "fa", "he", "ur", "ps",
                                                               "yi", "dv", "sd", "ug"};
    return std::find(Languages.begin(), Languages.end(), language) != Languages.end();
}

// Requests read the shown language off the UI thread.
std::mutex guard;
// Separates "not yet read" from a read whose name did not parse, which leaves device empty.
bool deviceRead = false;
std::optional<LocaleName> device;
std::vector<std::string> spoken{"en"};
std::optional<ShownLanguage> shown;

// Callers must hold guard.
void readDeviceOnce() {
    if (!deviceRead) {
        device = readLocaleName(environmentLocale());
        deviceRead = true;
    }
}

} // namespace

std::string LocaleName::tag() const {
    std::string out = language;
    // Empty parts are skipped: {"sr", "Latn", "RS"} gives "sr-Latn-RS", and {"en", "", "US"} gives
    // "en-US".
    for (const auto& part : {script, region}) {
        if (!part.empty()) {
            out += '-';
            out += part;
        }
    }
    return out;
}

std::optional<LocaleName> readLocaleName(std::string_view name) {
    if (name.size() > LongestName) {
        return std::nullopt;
    }
    // language[_territory][.codeset][@modifier], or a tag: language[-Script][-REGION]
    std::string_view modifier;
    // The modifier is split off first because it follows the codeset: "sr_RS.UTF-8@latin" leaves
    // modifier "latin" and name "sr_RS.UTF-8".
    if (const auto at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
        if (!allOf(modifier, [](char c) { return isLetter(c) || isDigit(c); })) {
            return std::nullopt;
        }
    }
    if (const auto dot = name.find('.'); dot != std::string_view::npos) {
        const auto codeset = name.substr(dot + 1);
        if (!allOf(codeset,
                   [](char c) { return isLetter(c) || isDigit(c) || c == '-' || c == '_'; })) {
            return std::nullopt;
        }
        name = name.substr(0, dot);
    }
    std::vector<std::string_view> parts;
    // There is always at least one part, even for an empty name, so parts[0] exists below;
    // "en__US" yields an empty part that fails the region test.
    while (true) {
        const auto separator = name.find_first_of("_-");
        parts.push_back(name.substr(0, separator));
        if (separator == std::string_view::npos) {
            break;
        }
        name = name.substr(separator + 1);
    }
    LocaleName read;
    std::size_t next = 0;
    if (parts[next].size() < 2 || parts[next].size() > 3 || !allOf(parts[next], isLetter)) {
        return std::nullopt; // "", "C", "POSIX", "english"
    }
    std::transform(parts[next].begin(), parts[next].end(), std::back_inserter(read.language),
                   lower);
    ++next;
    // A four-letter part is a script and is title-cased: "latn" becomes "Latn".
    if (next < parts.size() && parts[next].size() == 4 && allOf(parts[next], isLetter)) {
        read.script += upper(parts[next][0]);
        std::transform(parts[next].begin() + 1, parts[next].end(), std::back_inserter(read.script),
                       lower);
        ++next;
    }
    // A region is two letters, upper-cased ("us" becomes "US"), or three digits such as "419".
    if (next < parts.size() && ((parts[next].size() == 2 && allOf(parts[next], isLetter)) ||
                                (parts[next].size() == 3 && allOf(parts[next], isDigit)))) {
        std::transform(parts[next].begin(), parts[next].end(), std::back_inserter(read.region),
                       upper);
        ++next;
    }
    // Any part left over rejects the name, as in "en_US_x".
    if (next != parts.size()) {
        return std::nullopt;
    }
    // A script in the name wins over the modifier, so "sr_RS.UTF-8@latin" reads as {"sr", "Latn",
    // "RS"}.
    if (read.script.empty()) {
        read.script = scriptOfModifier(modifier);
    }
    return read;
}

std::string environmentLocale() {
    // The first variable that is set and not empty wins, in this order.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value) {
            return value;
        }
    }
    return {};
}

std::string ShownLanguage::tag() const {
    return region.empty() ? language : language + "-" + region;
}

ShownLanguage shownLanguageFor(const std::optional<LocaleName>& device,
                               std::span<const std::string> spoken) {
    ShownLanguage out;
    // This defaults to the first spoken language; with none spoken, the language stays empty
    // unless the device matches.
    if (!spoken.empty()) {
        out.language = spoken.front();
    }
    // The device language must equal a spoken entry exactly. With spoken {"en", "de"} and device
    // de_AT, the result is "de" with region "AT", tag "de-AT".
    if (device && std::find(spoken.begin(), spoken.end(), device->language) != spoken.end()) {
        out.language = device->language;
        out.region = device->region;
    }
    out.rightToLeft = writesRightToLeft(out.language);
    return out;
}

void setSpokenLanguages(std::vector<std::string> tags) {
    const std::lock_guard lock(guard);
    spoken = std::move(tags);
    shown.reset();
}

std::optional<LocaleName> deviceLocale() {
    const std::lock_guard lock(guard);
    readDeviceOnce();
    return device;
}

bool setDeviceLocale(std::string_view name) {
    // Parsing happens outside the lock; an unparseable name gives an empty optional.
    auto read = readLocaleName(name);
    const std::lock_guard lock(guard);
    // The environment is read first so a later lazy read cannot replace the value set here. Two
    // empty optionals compare equal, so setting another unparseable name returns false.
    readDeviceOnce();
    if (deviceRead && read == device) {
        return false;
    }
    device = std::move(read);
    shown.reset();
    return true;
}

ShownLanguage shownLanguage() {
    const std::lock_guard lock(guard);
    if (!shown) {
        readDeviceOnce();
        shown = shownLanguageFor(device, spoken);
    }
    // The cached value is returned by copy.
    return *shown;
}

} // namespace core
