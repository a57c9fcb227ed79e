#include "support/AppDriver.hpp"
#include "support/TestServer.hpp"

#include <core/DeviceLanguage.hpp>
#include <records/LocalStore.hpp>
#include <remote/RemoteQuery.hpp>
#include <resources/Resources.hpp>
#include <start_screen/StartScreen.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using support::ScriptedReply;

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
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.header("Accept-Language"), std::string(tag)) << request.target;
        }
    }
}

// As a phone starts an application again after a language change, a new start screen comes in
// the new language over whatever was shown.
TEST_F(LanguageFlowTest, ChangingTheDevicesLanguagePresentsANewStartScreenInIt) {
    core::setDeviceLocale("en_GB.UTF-8");
    support::AppDriver app;
    app.tap("registerButton");
    const auto depth = app.modalDepth();
    app.application().changeLanguage("ar");
    app.runUntilIdle();
    EXPECT_EQ(app.modalDepth(), depth + 1);
    EXPECT_NE(dynamic_cast<screens::StartScreen*>(&app.topPage()), nullptr);
    EXPECT_EQ(app.topPage().title(), res::StartTitleText.in(res::Language::Arabic));
    app.application().changeLanguage("ar"); // the same again changes nothing
    app.runUntilIdle();
    EXPECT_EQ(app.modalDepth(), depth + 1);
    app.tap("registerButton");
    app.tap("submitButton");
    app.dismissAlert(res::FirstEntryMissingText.in(res::Language::Arabic));
}

} // namespace
