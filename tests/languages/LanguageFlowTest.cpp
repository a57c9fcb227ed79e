#include "support/AppDriver.hpp"
#include "support/Environment.hpp"
#include "support/TestServer.hpp"
#include "support/Words.hpp"

#include <core/DeviceLanguage.hpp>
#include <records/LocalStore.hpp>
#include <remote/RemoteQuery.hpp>
#include <resources/Resources.hpp>
#include <start_screen/StartScreen.hpp>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using support::ScriptedReply;

using support::ScopedVariable;

class LanguageFlowTest : public ::testing::Test {
protected:
    LanguageFlowTest() {
        remote::setServiceBaseAddressForTesting(server.baseAddress());
        script();
    }
    void script() {
        server.on(std::string(res::SubmitAddressHead),
                  ScriptedReply::json(R"([{"status":"accepted"}])"));
        server.on(std::string(res::ImageLookupHead), ScriptedReply::json("[]"));
        server.on(std::string(res::QueryAddressHead),
                  ScriptedReply::json(R"([{"task":"Pruning","month":"March","advice":"a",)"
                                      R"("detail":"b"}])"));
    }
    ~LanguageFlowTest() override {
        remote::setServiceBaseAddressForTesting(std::nullopt);
        core::setDeviceLocale("");
    }
    support::TestServer server;
};

// Whatever the device's language, the application shows its texts in it and sends and stores
// the same values: a family by its botanical name, a task and a month as the service knows them.
TEST_F(LanguageFlowTest, EveryLanguageSendsTheSameRequestsAndStoresTheSameRow) {
    std::vector<std::string> englishTargets;
    std::string englishRow;
    for (const auto tag : res::LanguageTags) {
        const auto language = *res::languageOf(tag);
        core::setDeviceLocale(std::string(tag) + ".UTF-8");
        server.clear();
        script();
        support::AppDriver app;
        EXPECT_EQ(app.topPage().title(), res::StartTitleText.in(language)) << tag;

        app.tap("registerButton");
        EXPECT_EQ(app.find<toolkit::Entry>("keyEntry").placeholder(),
                  res::KeyPlaceholderText.in(language));
        app.tap("submitButton");
        app.dismissAlert(res::FirstEntryMissingText.in(language));
        app.type("keyEntry", "ROSE-07");
        app.type("secondTextEntry", "وردة Gloria");
        app.choose("choicePicker", 17);
        app.tap("submitButton");
        app.dismissAlert(res::SubmitAcceptedText.in(language));
        app.tap("homeButton");

        app.tap("actionButton");
        EXPECT_EQ(app.find<toolkit::Picker>("taskPicker").itemAt(2),
                  std::string(res::FirstChoiceItemTexts.in(language)[2]));
        app.choose("recordPicker", 0);
        app.choose("taskPicker", 2);
        app.choose("monthPicker", 2);
        app.tap("queryButton");
        app.dismissAlert(res::QueryDoneText.in(language));
        // The reply's task and month show in the device's language.
        const auto shown = app.find<toolkit::Picker>("resultPicker").itemAt(0).value_or("");
        EXPECT_TRUE(shown.starts_with(std::string(res::FirstChoiceItemTexts.in(language)[2]) +
                                      std::string(res::ResultFieldSeparator) +
                                      std::string(res::SecondChoiceItemTexts.in(language)[2])))
            << shown;

        const auto rows = records::LocalStore().listRecords();
        ASSERT_EQ(rows.size(), 1u);
        const auto row = rows[0].keyText.value_or("") + "|" + rows[0].secondText.value_or("") +
                         "|" + rows[0].choiceText.value_or("");
        if (language == res::Language::English) {
            englishTargets = server.targets();
            englishRow = row;
            EXPECT_EQ(row, "ROSE-07|وردة Gloria|Rosaceae");
        } else {
            EXPECT_EQ(server.targets(), englishTargets) << tag;
            EXPECT_EQ(row, englishRow) << tag;
        }
        const auto asked =
            language == res::Language::English ? std::string("en") : std::string(tag) + ",en;q=0.9";
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.header("Accept-Language"), asked) << request.target;
        }
    }
}

// Whatever the environment's locale, the application starts in one language it speaks: the texts,
// the counts and the languages requests ask for agree, and no name reaches ICU unchecked.
TEST_F(LanguageFlowTest, AnyLocaleOfTheEnvironmentStartsInOneLanguageShownCountedAndAskedFor) {
    using enum res::Language;
    const struct {
        std::string lang;
        res::Language shown;
        const char* families; // the register form's family picker, counting its 19
        const char* acceptLanguage;
    } cases[] = {
        {"de_" + std::string(4997, 'D'), English, "19 families — choose one", "en"},
        {"de_" + std::string(200, 'D'), English, "19 families — choose one", "en"},
        {"de-DE", German, "19 Familien – eine auswählen", "de-DE,de;q=0.9,en;q=0.8"},
        {"he_IL.UTF-8", English, "19 families — choose one", "en"},
        {"ja_JP.UTF-8", English, "19 families — choose one", "en"},
        {"pt_BR.UTF-8", English, "19 families — choose one", "en"},
        {"sr_RS@latin", English, "19 families — choose one", "en"},
        {"fa_IR", English, "19 families — choose one", "en"},
        {"C", English, "19 families — choose one", "en"},
        {"", English, "19 families — choose one", "en"},
        {"ar_EG.UTF-8", Arabic, "19 فصيلة — اختر واحدة", "ar-EG,ar;q=0.9,en;q=0.8"},
    };
    const ScopedVariable all("LC_ALL", nullptr);
    const ScopedVariable messages("LC_MESSAGES", nullptr);
    for (const auto& c : cases) {
        const auto name = c.lang.substr(0, 20);
        const ScopedVariable lang("LANG", c.lang.empty() ? nullptr : c.lang.c_str());
        // As a start of the process reads it.
        core::setDeviceLocale(core::environmentLocale());
        server.clear();
        script();
        support::AppDriver app;
        EXPECT_EQ(app.topPage().title(), res::StartTitleText.in(c.shown)) << name;
        app.tap("registerButton");
        EXPECT_EQ(
            support::withoutSoftHyphens(app.find<toolkit::Picker>("choicePicker").shownTitle()),
            c.families)
            << name;
        app.type("keyEntry", "376-MINT");
        app.type("secondTextEntry", "Mint");
        app.choose("choicePicker", 9);
        app.tap("submitButton");
        app.dismissAlert(res::SubmitAcceptedText.in(c.shown));
        ASSERT_FALSE(server.requests().empty()) << name;
        EXPECT_EQ(server.requests().back().header("Accept-Language"), c.acceptLanguage) << name;

        // A language the device screen chooses is asked for in the same form, English last.
        app.application().changeLanguage("fr");
        app.runUntilIdle();
        app.tap("registerButton");
        app.type("keyEntry", "377-SAGE");
        app.type("secondTextEntry", "Sage");
        app.choose("choicePicker", 9);
        app.tap("submitButton");
        app.dismissAlert(res::SubmitAcceptedText.in(French));
        EXPECT_EQ(server.requests().back().header("Accept-Language"), "fr,en;q=0.9") << name;
    }
}

// As a phone starts an application again after a language change: a new start screen in the new
// language, alone; the requests ask in the same form as before, the new language first.
TEST_F(LanguageFlowTest, ChangingTheDevicesLanguageStartsTheApplicationAgainInIt) {
    core::setDeviceLocale("en_GB.UTF-8");
    support::AppDriver app;
    app.tap("registerButton");
    ASSERT_EQ(app.modalDepth(), 1u);
    app.application().changeLanguage("ar");
    app.runUntilIdle();
    EXPECT_EQ(app.modalDepth(), 0u);
    EXPECT_NE(dynamic_cast<screens::StartScreen*>(&app.topPage()), nullptr);
    EXPECT_EQ(app.topPage().title(), res::StartTitleText.in(res::Language::Arabic));
    app.application().changeLanguage("ar"); // the same again changes nothing
    app.runUntilIdle();
    EXPECT_EQ(app.modalDepth(), 0u);
    app.tap("registerButton");
    app.tap("submitButton");
    app.dismissAlert(res::FirstEntryMissingText.in(res::Language::Arabic));
    app.type("keyEntry", "376-MINT");
    app.type("secondTextEntry", "Mint");
    app.choose("choicePicker", 9);
    app.tap("submitButton");
    app.dismissAlert(res::SubmitAcceptedText.in(res::Language::Arabic));
    EXPECT_EQ(server.requests().back().header("Accept-Language"), "ar,en;q=0.9");
}

// Changes faster than a start make one start, and however many come, one start screen is left.
TEST_F(LanguageFlowTest, AFloodOfLanguageChangesLeavesOneStartScreen) {
    core::setDeviceLocale("en");
    support::AppDriver app;
    static constexpr std::array<const char*, 5> Tags{"de", "fr", "es", "ar", "en"};
    for (int i = 0; i < 2000; ++i) {
        app.application().changeLanguage(Tags[static_cast<std::size_t>(i) % Tags.size()]);
        if (i % 7 == 0) {
            app.runUntilIdle(); // some come after a start, some before
            app.tap("registerButton");
        }
    }
    app.runUntilIdle();
    EXPECT_EQ(app.modalDepth(), 0u);
    EXPECT_NE(dynamic_cast<screens::StartScreen*>(&app.topPage()), nullptr);
    EXPECT_EQ(app.topPage().title(), res::StartTitleText.in(res::Language::English)); // the last
}

// What the old screens waited for ends with them: a reply that comes after the start shows
// nothing, and an alert open at the change goes.
TEST_F(LanguageFlowTest, AReplyThatComesAfterTheStartShowsNothing) {
    core::setDeviceLocale("en");
    auto gate = std::make_shared<support::Gate>();
    auto held = ScriptedReply::json(R"([{"status":"accepted"}])");
    held.gate = gate;
    server.on(std::string(res::SubmitAddressHead), held);
    support::AppDriver app;
    app.tap("registerButton");
    app.type("keyEntry", "376-MINT");
    app.type("secondTextEntry", "Mint");
    app.choose("choicePicker", 9);
    ASSERT_TRUE(app.find<toolkit::Button>("submitButton").tap());
    // The request reached the service, which holds its reply.
    const auto asked = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.requests().empty() && std::chrono::steady_clock::now() < asked) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(server.requests().size(), 1u);
    app.application().changeLanguage("de");
    app.runUntilIdle();
    gate->open();
    app.runUntilIdle();
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_EQ(app.modalDepth(), 0u);
    EXPECT_EQ(app.topPage().title(), res::StartTitleText.in(res::Language::German));
}

TEST_F(LanguageFlowTest, AnAlertOpenAtTheChangeGoesWithTheOldScreens) {
    core::setDeviceLocale("en");
    support::AppDriver app;
    app.tap("registerButton");
    app.tap("submitButton"); // an alert of the old screen, open at the change
    ASSERT_NE(app.alert(), nullptr);
    app.application().changeLanguage("fr");
    app.runUntilIdle();
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_EQ(app.topPage().title(), res::StartTitleText.in(res::Language::French));
    app.tap("registerButton");
}

} // namespace
