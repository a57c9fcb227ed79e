// The device's locale, read once from whatever the environment holds, and everything that follows
// the language shown: the page's direction, the languages requests ask for and the plural rules.
#include "support/Environment.hpp"

#include <core/DeviceLanguage.hpp>
#include <net/AcceptLanguage.hpp>
#include <toolkit/Counting.hpp>

#include <resources/Resources.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// The application's language tags as strings. They are the list shownLanguageFor chooses from, and
// the list handed to setSpokenLanguages.
const std::vector<std::string> Spoken(res::LanguageTags.begin(), res::LanguageTags.end());

using support::ScopedVariable;

// Case is normalised ("FR_fr" becomes "fr-FR", "zh-hant-tw" becomes "zh-Hant-TW"). The codeset is
// dropped, "@latin" becomes the script Latn and "@euro" is dropped. "C", "POSIX", empty, malformed
// and overlong names give no tag at all.
TEST(LocaleTest, ANameIsReadIntoItsCheckedPartsOrNotAtAll) {
    const struct {
        std::string name;
        std::optional<std::string> tag; // none: not a locale name
    } cases[] = {
        {"de_DE.UTF-8", "de-DE"},
        {"de-DE", "de-DE"},
        {"fr-FR.UTF-8", "fr-FR"},
        {"FR_fr", "fr-FR"},
        {"es_419.UTF-8", "es-419"},
        {"sr_RS@latin", "sr-Latn-RS"},
        {"sr_RS.UTF-8@latin", "sr-Latn-RS"},
        {"sr-Latn-RS", "sr-Latn-RS"},
        {"zh-hant-tw", "zh-Hant-TW"},
        {"en_GB@euro", "en-GB"},
        {"he_IL.UTF-8", "he-IL"},
        {"ar", "ar"},
        {"C", std::nullopt},
        {"C.UTF-8", std::nullopt},
        {"POSIX", std::nullopt},
        {"", std::nullopt},
        {"english", std::nullopt},
        {"de_DE\r\nX-Injected: 1", std::nullopt},
        {"de_DE.UTF 8", std::nullopt},
        {"de_DE@", std::nullopt},
        {"de__DE", std::nullopt},
        {"de_DE_DE", std::nullopt},
        {"de_" + std::string(200, 'D'), std::nullopt},
        {"de_" + std::string(4997, 'D'), std::nullopt},
        {"de_DE." + std::string(4994, 'U'), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = core::readLocaleName(c.name);
        // Names run to about 5000 characters, so only the first 40 are printed on failure.
        EXPECT_EQ(read ? std::optional(read->tag()) : std::nullopt, c.tag) << c.name.substr(0, 40);
    }
}

// Whatever the locale, the language shown is one the texts are written in, and the direction,
// the languages asked for and the plural rules are that language's: never a right-to-left page
// of English texts, never English counted by another language's rules.
TEST(LocaleTest, TheLanguageShownDecidesDirectionRequestsAndCounting) {
    // A pattern with a branch for each plural category, so the output names the category ICU
    // picked for each count.
    const std::string counted =
        "{count, plural, zero {# zero} one {# one} two {# two} few {# few} many {# many} "
        "other {# other}}";
    // Only spoken languages are shown: he_IL and ja_JP fall back to English, left to right. French
    // counts 0 as one and groups 1200 with U+202F. Arabic takes zero for 0.
    const struct {
        std::string name;
        const char* shown;
        const char* direction;
        // A tag with a region asks for itself, then its bare language at q=0.9, then English at
        // q=0.8. A bare tag is followed only by "en;q=0.9", and English asks for itself alone.
        const char* acceptLanguage;
        const char* countsOf0And1And1200;
    } cases[] = {
        {"de_" + std::string(4997, 'D'), "en", "ltr", "en", "0 other|1 one|1,200 other"},
        {"de-DE", "de-DE", "ltr", "de-DE,de;q=0.9,en;q=0.8", "0 other|1 one|1.200 other"},
        {"fr-FR.UTF-8", "fr-FR", "ltr", "fr-FR,fr;q=0.9,en;q=0.8", "0 one|1 one|1\u202f200 other"},
        {"he_IL.UTF-8", "en", "ltr", "en", "0 other|1 one|1,200 other"},
        {"ja_JP.UTF-8", "en", "ltr", "en", "0 other|1 one|1,200 other"},
        {"pt_BR.UTF-8", "en", "ltr", "en", "0 other|1 one|1,200 other"},
        {"sr_RS@latin", "en", "ltr", "en", "0 other|1 one|1,200 other"},
        {"fa_IR", "en", "ltr", "en", "0 other|1 one|1,200 other"},
        {"C", "en", "ltr", "en", "0 other|1 one|1,200 other"},
        {"", "en", "ltr", "en", "0 other|1 one|1,200 other"},
        {"en_GB.UTF-8", "en-GB", "ltr", "en-GB,en;q=0.9", "0 other|1 one|1,200 other"},
        {"es", "es", "ltr", "es,en;q=0.9", "0 other|1 one|1.200 other"},
        {"ar_EG.UTF-8", "ar-EG", "rtl", "ar-EG,ar;q=0.9,en;q=0.8", "0 zero|1 one|1,200 other"},
        {"ar", "ar", "rtl", "ar,en;q=0.9", "0 zero|1 one|1,200 other"},
    };
    for (const auto& c : cases) {
        // When readLocaleName finds no locale, its empty result goes straight to shownLanguageFor,
        // which then shows English.
        const auto shown = core::shownLanguageFor(core::readLocaleName(c.name), Spoken);
        const auto name = c.name.substr(0, 20);
        EXPECT_EQ(shown.tag(), c.shown) << name;
        EXPECT_EQ(shown.direction(), c.direction) << name;
        EXPECT_EQ(net::acceptLanguageFor(shown), c.acceptLanguage) << name;
        std::string counts;
        // Joined with "|". For German this gives "0 other|1 one|1.200 other".
        for (const std::int64_t count : {0, 1, 1200}) {
            counts += (counts.empty() ? "" : "|") + toolkit::formatCount(counted, count, shown);
        }
        EXPECT_EQ(counts, c.countsOf0And1And1200) << name;
    }
}

// LC_ALL comes before LC_MESSAGES, which comes before LANG. When none is set, the result is an
// empty name.
TEST(LocaleTest, TheEnvironmentNamesItsLocaleInItsOrderOfPrecedence) {
    const ScopedVariable all("LC_ALL", nullptr);
    const ScopedVariable messages("LC_MESSAGES", "it_IT.UTF-8");
    const ScopedVariable lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(core::environmentLocale(), "it_IT.UTF-8");
    {
        const ScopedVariable overriding("LC_ALL", "nl_BE.UTF-8");
        // After the inner block ends, LC_ALL is unset again, as the expectation on "de_DE.UTF-8"
        // below needs.
        EXPECT_EQ(core::environmentLocale(), "nl_BE.UTF-8");
    }
    const ScopedVariable noMessages("LC_MESSAGES", nullptr);
    EXPECT_EQ(core::environmentLocale(), "de_DE.UTF-8");
    const ScopedVariable noLang("LANG", nullptr);
    // An empty name, which readLocaleName does not read as a locale, so English is shown.
    EXPECT_EQ(core::environmentLocale(), "");
}

// The device's locale is kept as one value: choosing the same again changes nothing, and what is
// shown follows the spoken languages the application names.
TEST(LocaleTest, TheDevicesLocaleIsOneValueThatChangesOnlyWhenChosen) {
    // Set before the locale, since what is shown is chosen from these languages.
    core::setSpokenLanguages(Spoken);
    core::setDeviceLocale("de_DE.UTF-8");
    EXPECT_EQ(core::shownLanguage().tag(), "de-DE");
    // Returns false because "de-DE" reads to the same locale as "de_DE.UTF-8".
    EXPECT_FALSE(core::setDeviceLocale("de-DE"));
    EXPECT_TRUE(core::setDeviceLocale("ar"));
    EXPECT_EQ(core::shownLanguage().tag(), "ar");
    EXPECT_TRUE(core::shownLanguage().rightToLeft);
    EXPECT_EQ(net::deviceAcceptLanguage(), "ar,en;q=0.9");
    // Hebrew is not spoken, so English is shown, left to right, even though the locale changed.
    EXPECT_TRUE(core::setDeviceLocale("he_IL.UTF-8"));
    EXPECT_EQ(core::shownLanguage().tag(), "en");
    EXPECT_FALSE(core::shownLanguage().rightToLeft);
    // Leaves the shared language state at English only, with no locale, so later tests in the
    // process do not start in Hebrew.
    core::setSpokenLanguages({"en"});
    core::setDeviceLocale("");
}

} // namespace
