// The device's language on the device screen: every page is drawn in the language shown, in its
// direction, and the language a page chooses starts the application again in it.
#include "support/AppDriver.hpp"
#include "support/ScreenClients.hpp"

#include <core/DeviceLanguage.hpp>
#include <display/DeviceScreen.hpp>
#include <resources/Resources.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using support::PageClient;

class DeviceLanguageTest : public ::testing::Test {
protected:
    ~DeviceLanguageTest() override { core::setDeviceLocale(""); }

    // The application launched in `locale`, with the device screen over it.
    void launch(const std::string& locale) {
        screen.reset();
        app.reset();
        core::setDeviceLocale(locale);
        app.emplace();
        screen = std::make_unique<display::DeviceScreen>(
            display::Settings{.address = "127.0.0.1", .port = 0},
            display::Lifecycle{
                .enterBackground = [this] { app->application().enterBackground(); },
                .enterForeground = [this] { app->application().enterForeground(); },
                .isForeground = [] { return true; },
                .changeLanguage =
                    [this](const std::string& tag) { app->application().changeLanguage(tag); },
            });
    }
    json connect(PageClient& page) {
        const auto host = "127.0.0.1:" + std::to_string(screen->port());
        EXPECT_EQ(
            page.open(screen->port(), "/socket?token=" + screen->token(), host, "http://" + host),
            101);
        return page.nextState();
    }
    static std::string titleOf(const json& state) {
        return state["page"].value("title", std::string());
    }

    std::optional<support::AppDriver> app;
    std::unique_ptr<display::DeviceScreen> screen;
};

TEST_F(DeviceLanguageTest, ThePageTakesTheLanguageShownAndItsDirectionWhateverTheLocale) {
    const struct {
        std::string locale;
        const char* language;
        const char* direction;
    } cases[] = {
        {"de_" + std::string(4997, 'D'), "en", "ltr"},
        {"de-DE", "de", "ltr"},
        {"he_IL.UTF-8", "en", "ltr"},
        {"ja_JP.UTF-8", "en", "ltr"},
        {"pt_BR.UTF-8", "en", "ltr"},
        {"sr_RS@latin", "en", "ltr"},
        {"fa_IR", "en", "ltr"},
        {"C", "en", "ltr"},
        {"", "en", "ltr"},
        {"ar_EG.UTF-8", "ar", "rtl"},
    };
    for (const auto& c : cases) {
        const auto name = c.locale.substr(0, 20);
        launch(c.locale);
        PageClient page;
        const auto state = connect(page);
        EXPECT_EQ(state["language"], c.language) << name;
        EXPECT_EQ(state["direction"], c.direction) << name;
        EXPECT_EQ(titleOf(state), app->topPage().title()) << name;
        // The page's own texts inside the device come in the language shown too.
        const auto shown = *res::languageOf(c.language);
        EXPECT_EQ(state["texts"]["loading"], res::DeviceLoadingText.in(shown)) << name;
        EXPECT_EQ(state["texts"]["reconnecting"], res::DeviceReconnectingText.in(shown)) << name;
    }
}

TEST_F(DeviceLanguageTest, ALanguageAPageChoosesStartsTheApplicationAgainOnEveryPage) {
    launch("he_IL.UTF-8");
    PageClient first;
    PageClient second;
    connect(first);
    connect(second);
    app->tap("registerButton");
    first.send(json{{"type", "language"}, {"language", "ar"}});
    const auto arabic = [](const json& s) {
        return s["language"] == "ar" && s["page"].value("title", std::string()) ==
                                            res::StartTitleText.in(res::Language::Arabic);
    };
    for (PageClient* page : {&first, &second}) {
        const auto state = page->stateWhere(arabic);
        EXPECT_EQ(state["direction"], "rtl");
        EXPECT_EQ(state["depth"], 0);
        EXPECT_EQ(state["texts"]["choose"], res::DeviceChooseText.in(res::Language::Arabic));
    }
    // A tag no locale has changes nothing.
    first.send(json{{"type", "language"}, {"language", "ar\r\nX"}});
    first.send(json{{"type", "language"}, {"language", "en"}});
    const auto english = first.stateWhere([](const json& s) {
        return s["language"] == "en" && s["page"].value("title", std::string()) ==
                                            res::StartTitleText.in(res::Language::English);
    });
    EXPECT_EQ(english["direction"], "ltr");
}

// Changes faster than a restart, from one page or from several at once with screens presented
// between them, leave one start screen, and every page draws it.
TEST_F(DeviceLanguageTest, TwoThousandChangesLeaveOneStartScreenOnEveryPage) {
    const struct {
        std::size_t pages;
        std::size_t presentEvery; // 0: never
    } cases[] = {{1, 0}, {6, 97}};
    static constexpr std::array<const char*, 5> Tags{"de", "fr", "es", "ar", "en"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        launch("en");
        std::vector<PageClient> pages(c.pages);
        for (auto& page : pages) {
            connect(page);
        }
        for (std::size_t i = 0; i < 2000; ++i) {
            pages[i % pages.size()].send(
                json{{"type", "language"}, {"language", Tags[i % Tags.size()]}});
            if (c.presentEvery != 0 && i % c.presentEvery == 0) {
                app->runUntilIdle(); // some come after a start, over a screen presented since
                app->tap("registerButton");
            }
        }
        app->runUntilIdle();
        for (auto& page : pages) {
            // The page draws every message that came before its ping's answer, twice over:
            // after the second, nothing is left of the changes.
            (void)page.statesBeforePong();
            app->runUntilIdle();
            (void)page.statesBeforePong();
            const json& last = page.model();
            ASSERT_TRUE(last.contains("depth"));
            EXPECT_EQ(last["language"], "en");
            EXPECT_EQ(titleOf(last), res::StartTitleText.in(res::Language::English));
            EXPECT_LT(last["depth"].get<int>(), 10);
        }
        EXPECT_EQ(app->modalDepth(), 0u);
        EXPECT_EQ(app->topPage().title(), res::StartTitleText.in(res::Language::English));
    }
}

} // namespace
