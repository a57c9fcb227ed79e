/*
 * Checks the resource files against each other and against the generated res API. Each translation
 * must hold exactly the non-setting names of resources.json, with matching types, list lengths and
 * non-empty strings. French punctuation must carry non-breaking spaces. A text must follow the
 * current language while its canonical value stays fixed. A language tag must map to its language
 * or to none. read loads a file from RESOURCES_FOLDER.
 */
#include <resources/Resources.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

// ordered_json keeps each file's key order for items(). If the file fails to open, a failure is
// recorded and parse then throws on the empty stream, which ends the test.
Json read(const std::string& file) {
    std::ifstream in(std::string(RESOURCES_FOLDER) + "/" + file);
    EXPECT_TRUE(in) << file;
    return Json::parse(in);
}

// Every text of resources.json is in every language, and no language holds a text that is not;
// a list holds as many items in each.
TEST(ResourcesTest, EveryLanguageHoldsEveryTextAndNoOther) {
    const auto english = read("resources.json");
    std::set<std::string> settings;
    // settings.json is an array of names. Each must be a key of resources.json, and no translation
    // may carry it.
    for (const auto& name : read("settings.json")) {
        settings.insert(name.get<std::string>());
        EXPECT_TRUE(english.contains(name)) << "setting " << name << " is not in resources.json";
    }
    for (const auto tag : res::LanguageTags) {
        // Skipped because resources.json is itself the English file.
        if (tag == res::tagOf(res::Language::English)) {
            continue;
        }
        const auto file = std::string(tag) + ".json";
        const auto language = read(file);
        for (const auto& [name, value] : english.items()) {
            if (settings.contains(name)) {
                EXPECT_FALSE(language.contains(name)) << file << " translates setting " << name;
                continue;
            }
            if (!language.contains(name)) {
                ADD_FAILURE() << file << " lacks " << name;
                continue;
            }
            const auto& translated = language.at(name);
            // A string where English has a list, or the reverse, fails here. The size and
            // emptiness checks below only run when both types agree.
            EXPECT_EQ(translated.type(), value.type()) << file << ": " << name;
            if (value.is_array() && translated.is_array()) {
                EXPECT_EQ(translated.size(), value.size()) << file << ": " << name;
            }
            if (value.is_string() && translated.is_string()) {
                EXPECT_FALSE(translated.get<std::string>().empty()) << file << ": " << name;
            }
        }
        // The reverse direction: a translation key missing from resources.json, or one that is a
        // setting, fails.
        for (const auto& [name, value] : language.items()) {
            EXPECT_TRUE(english.contains(name) && !settings.contains(name))
                << file << " holds " << name << ", which is no text of resources.json";
        }
    }
}

// French sets its high punctuation off with a space that never breaks: a no-break space before a
// colon, a narrow one before ? ! and ;. A plain space there lets the mark begin a line.
TEST(ResourcesTest, FrenchPunctuationIsSetOffWithSpacesThatDoNotBreak) {
    const auto check = [](const std::string& name, const std::string& text) {
        for (const char mark : {':', ';', '?', '!'}) {
            EXPECT_EQ(text.find(std::string(" ") + mark), std::string::npos)
                << name << ": a plain space before '" << mark << "' in " << text;
        }
        for (const auto* narrow : {"?", "!", ";"}) {
            EXPECT_EQ(text.find("\u00a0" + std::string(narrow)), std::string::npos)
                << name << ": a wide space before '" << narrow << "' in " << text;
        }
    };
    const auto french = read("fr.json");
    for (const auto& [name, value] : french.items()) {
        if (value.is_string()) {
            check(name, value.get<std::string>());
        }
        // For a value that is not a list, the loop runs over an empty array, so one loop covers
        // strings and lists. A list item that is not a string throws from get.
        for (const auto& item : value.is_array() ? value : Json::array()) {
            check(name, item.get<std::string>());
        }
    }
}

// In each language: a text read without in() gives the current language's version, and canonical()
// gives the fixed value ("Pruning"). shownFor maps a canonical value such as "March" to the item
// shown at the same place, index 2.
TEST(ResourcesTest, TextsFollowTheCurrentLanguageWhileValuesSentStayCanonical) {
    for (std::size_t i = 0; i < res::LanguageCount; ++i) {
        const auto language = static_cast<res::Language>(i);
        res::setCurrentLanguage(language);
        EXPECT_EQ(std::string_view(res::ProblemTitleText), res::ProblemTitleText.in(language));
        EXPECT_EQ(res::FirstChoiceItemTexts[2], res::FirstChoiceItemTexts.in(language)[2]);
        EXPECT_EQ(res::FirstChoiceItemTexts.canonical()[2], "Pruning");
        EXPECT_EQ(res::SecondChoiceItemTexts.shownFor("March"), res::SecondChoiceItemTexts[2]);
        EXPECT_EQ(res::textNamed("DeleteButtonText"), res::DeleteButtonText.in(language));
    }
    // Resets to English so the lookups below, and any later test, see English.
    res::setCurrentLanguage(res::Language::English);
    EXPECT_EQ(res::textNamed("ServiceBaseAddress"), std::nullopt); // a setting is no text
    EXPECT_EQ(res::textNamed("NoSuchText"), std::nullopt);
}

// Matching ignores case ("AR-EG"), and region forms such as "es-419" count. Other languages,
// locale names with "_", "C", empty names, three-letter codes and stray characters give none.
TEST(ResourcesTest, ATagNamesItsLanguage) {
    using enum res::Language;
    const struct {
        const char* name = nullptr;
        std::optional<res::Language> language;
    } cases[] = {
        {"de-DE", German},
        {"fr", French},
        {"es-419", Spanish},
        {"AR-EG", Arabic},
        {"en", English},
        {"it-IT", {}},
        {"de_DE.UTF-8", {}}, // a locale name is the platform's
                             // to read
        {"C", {}},
        {"", {}},
        {"deu", {}},
        {"de!", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(res::languageOf(c.name), c.language) << c.name;
    }
}

} // namespace
