/*
 * Checks plural count texts in three ways. The first formats one count text per language and
 * locale against exact strings. The second reads every text whose name ends in "CountFormat", in
 * every language, with several counts. The third follows a Picker's title as it switches between
 * its own title and a count of its items. Every count is formatted for a shown language that
 * shownFor derives from a locale name. That language is limited to the application's own tags.
 */
#include "support/Words.hpp"

#include <core/DeviceLanguage.hpp>
#include <toolkit/Counting.hpp>
#include <toolkit/Views.hpp>

#include <resources/Resources.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The language shown for a locale name, as the application speaks its five languages.
core::ShownLanguage shownFor(std::string_view locale) {
    // Built once from res::LanguageTags and passed to shownLanguageFor as the languages it may
    // choose from.
    static const std::vector<std::string> spoken(res::LanguageTags.begin(),
                                                 res::LanguageTags.end());
    // readLocaleName may yield nothing, as for "C" or "". A language is still shown: the cases
    // below count 3 and 1200 in English for those names.
    return core::shownLanguageFor(core::readLocaleName(locale), spoken);
}

// Each language's plural forms, chosen by ICU from the count: Arabic has six, French counts 0 as
// one (but no plants at all has words of its own in every language); numbers are grouped as the
// language groups them, in the digits ids and prices are written in.
TEST(CountingTest, APluralTakesTheFormItsLanguageGivesTheCount) {
    // One text with a version per language; in(language) picks that language's version.
    const auto& format = res::PlantCountFormat;
    using enum res::Language;
    // The locale is read separately from the language of the text, so a case can pair a text with
    // a locale that names no region, such as "de", or no language at all, such as "C".
    const struct {
        res::Language language;
        const char* locale;
        long count;
        std::string_view text;
    } cases[] = {
        {English, "en_US.UTF-8", 1, "1 plant — choose it"},
        {English, "C", 3, "3 plants — choose one"},
        {English, "", 1200, "1,200 plants — choose one"},
        {German, "de_DE.UTF-8", 1, "1 Pflanze – auswählen"},
        {German, "de", 1200, "1.200 Pflanzen – eine auswählen"},
        {German, "de", 0, "Noch keine Pflanzen – registriere deine erste"},
        {English, "en", 0, "No plants yet — register your first one"},
        {French, "fr_FR.UTF-8", 1, "1 plante — choisissez-la"},
        {French, "fr", 0, "Aucune plante pour l’instant — inscrivez la première"},
        {French, "fr", 2, "2 plantes — choisissez-en une"},
        {Spanish, "es_ES.UTF-8", 1, "1 planta — elígela"},
        {Spanish, "es", 7, "7 plantas — elige una"},
        {Arabic, "ar", 0, "لا نباتات بعد — سجّل نبتتك الأولى"},
        {Arabic, "ar", 1, "نبتة واحدة — اخترها"},
        {Arabic, "ar", 2, "نبتتان — اختر واحدة"},
        {Arabic, "ar_EG.UTF-8", 3, "3 نباتات — اختر واحدة"},
        {Arabic, "ar", 11, "11 نبتة — اختر واحدة"},
        {Arabic, "ar", 100, "100 نبتة — اختر واحدة"},
        {Arabic, "ar", 1200, "1,200 نبتة — اختر واحدة"},
    };
    // Arabic shows the rules at work: 11 and 100 take the same form, "11 نبتة", while 3 takes
    // another. Also, 1200 is written "1.200" in German but "1,200" in English and Arabic.
    for (const auto& c : cases) {
        // Soft hyphens are stripped so the expected texts need not spell them. The locale and
        // count are streamed to name the failing case.
        EXPECT_EQ(support::withoutSoftHyphens(
                      toolkit::formatCount(format.in(c.language), c.count, shownFor(c.locale))),
                  c.text)
            << c.locale << " " << c.count;
    }
}

// Formats each CountFormat text with the counts 0, 1, 2, 5, 11 and 100. The test fails if any of
// them throws in any language.
TEST(CountingTest, EveryCountTextOfEveryLanguageIsReadByIcu) {
    for (const auto& named : res::NamedTexts) {
        if (!named.name.ends_with("CountFormat")) {
            continue;
        }
        for (std::size_t i = 0; i < res::LanguageCount; ++i) {
            // Relies on the Language values running from 0 to LanguageCount - 1.
            const auto language = static_cast<res::Language>(i);
            for (long count : {0, 1, 2, 5, 11, 100}) {
                // Each text is read with its own language's rules, via shownFor(tagOf(language)).
                EXPECT_NO_THROW(toolkit::formatCount(named.text->in(language), count,
                                                     shownFor(res::tagOf(language))))
                    << named.name << " " << res::tagOf(language);
            }
        }
    }
    // An unclosed plural pattern is refused with invalid_argument rather than formatted.
    EXPECT_THROW(toolkit::formatCount("{count, plural, one {#}", 1, shownFor("en")),
                 std::invalid_argument);
}

// The count shows only while the picker holds items and none is chosen. Otherwise the plain title
// shows.
TEST(CountingTest, APickerWithItemsAndNoChoiceSaysHowManyItHolds) {
    core::setDeviceLocale("en_GB.UTF-8");
    toolkit::Picker picker;
    picker.setTitle("Choose a plant");
    picker.setCountFormat(std::string(res::PlantCountFormat.in(res::Language::English)));
    EXPECT_EQ(picker.shownTitle(), "Choose a plant"); // nothing to count
    picker.addItem(std::string("ROSE-1"));
    picker.addItem(std::string("LILY-2"));
    EXPECT_EQ(picker.shownTitle(), "2 plants — choose one");
    picker.setSelectedIndex(0);
    EXPECT_EQ(picker.shownTitle(), "Choose a plant"); // the choice shows instead
    picker.clearItems();
    EXPECT_EQ(picker.shownTitle(), "Choose a plant");
    // A malformed count format is refused as soon as it is set, with invalid_argument.
    EXPECT_THROW(picker.setCountFormat("{count, plural"), std::invalid_argument);
}

} // namespace
