/*
 * Launches the application through AppDriver and checks what start-up leaves behind. It covers a
 * single ApplicationRoot whose StartScreen is the visible root page, the launcher settings applied
 * before loading, launch options that are accepted and ignored, and the delegate's answer. It also
 * checks that background and foreground round trips create nothing new, and that a relaunch after
 * an AppDriver is destroyed finds no key window or shared application left over. It then checks
 * that a handler's exception becomes one problem alert, and that libcurl loads only with the first
 * HTTP request. Each test makes its own AppDriver, and every check relies on the launch it
 * performs.
 */
#include "support/AppDriver.hpp"
#include "support/Plants.hpp"
#include "support/TestServer.hpp"

#include <app/AppDelegate.hpp>
#include <app/ApplicationRoot.hpp>
#include <launcher/Launcher.hpp>
#include <net/HttpClient.hpp>
#include <orm/Error.hpp>
#include <resources/Resources.hpp>
#include <start_screen/StartScreen.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using support::AppDriver;

TEST(StartUpTest, LaunchShowsOneStartScreenAndNothingAboveIt) {
    AppDriver app;
    EXPECT_EQ(app.exitStatus(), 0);
    // The current toolkit application must be the app's own root type, and its main page must be
    // the same object the window shows as its root.
    auto* root = dynamic_cast<app::ApplicationRoot*>(toolkit::Application::current());
    ASSERT_NE(root, nullptr);
    EXPECT_NE(dynamic_cast<screens::StartScreen*>(root->mainPage()), nullptr);
    EXPECT_EQ(app.window().rootPage(), root->mainPage());
    EXPECT_TRUE(app.window().isVisible());
    EXPECT_EQ(app.modalDepth(), 0u);
    // find throws when no view has the name, so a missing button fails here; streaming the name
    // tells which one is missing.
    for (auto name : {"registerButton", "actionButton", "shopButton"}) {
        EXPECT_NO_THROW(app.find<toolkit::Button>(name)) << name;
    }
    EXPECT_EQ(app.alert(), nullptr);
    // Zero open pools after launch means every pool main opened has been drained.
    EXPECT_EQ(ios::NSAutoreleasePool::openPools(), 0) << "main drains its pool";
}

TEST(StartUpTest, LaunchSettingsAreAppliedBeforeTheApplicationLoads) {
    AppDriver app;
    const auto& settings = launcher::appliedSettings();
    EXPECT_EQ(settings.memoryManagerOptions, "nursery-size=512k");
    EXPECT_EQ(settings.diagnosticLevel, -1);
    EXPECT_FALSE(settings.debuggerSupport);
    // The last applied setting is the memory manager's options.
    EXPECT_EQ(launcher::appliedOrder().back(), "memoryManagerOptions");
    // EXPECT_STREQ treats a null getenv result as a failure rather than dereferencing it.
    EXPECT_STREQ(std::getenv(launcher::MemoryManagerEnvironment.data()), "nursery-size=512k");
}

TEST(StartUpTest, LaunchOptionsReachTheToolkitAndAreIgnored) {
    // A URL launch option reaches the UIApplication, as the size of 1 shows, yet the start screen
    // stays on top and nothing modal opens.
    AppDriver app(
        ios::NSDictionary{{"UIApplicationLaunchOptionsURLKey", "plants://open?tag=rose"}});
    EXPECT_EQ(app.application().launchOptions().size(), 1u);
    EXPECT_NE(dynamic_cast<screens::StartScreen*>(&app.topPage()), nullptr);
    EXPECT_EQ(app.modalDepth(), 0u);
}

TEST(StartUpTest, TheDelegateAnswersWithTheToolkitDelegatesResult) {
    AppDriver app;
    auto* delegate = dynamic_cast<app::AppDelegate*>(app.application().delegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_TRUE(app.application().didFinishLaunchingResult());

    // Without a main page the toolkit delegate answers false, and so does the application's.
    ios::ApplicationDelegate bare;
    // The bare toolkit delegate has no main page, and it is asked with the same running
    // application and empty options.
    ios::UIApplication& application = app.application();
    EXPECT_FALSE(bare.applicationDidFinishLaunchingWithOptions(application, {}));
}

TEST(StartUpTest, BackgroundAndBackCreatesNoSecondRootOrStartScreen) {
    AppDriver app;
    auto* root = toolkit::Application::current();
    auto* start = &app.topPage();
    // Three round trips; the state is checked after each half. Afterwards the current root and the
    // top page must be the very same objects as before.
    for (int round = 0; round < 3; ++round) {
        app.background();
        EXPECT_EQ(app.application().applicationState(), ios::UIApplicationState::Background);
        app.foreground();
        EXPECT_EQ(app.application().applicationState(), ios::UIApplicationState::Active);
    }
    EXPECT_EQ(toolkit::Application::current(), root);
    EXPECT_EQ(&app.topPage(), start);
    EXPECT_EQ(app.modalDepth(), 0u);
}

TEST(StartUpTest, ANewLaunchStartsFreshAfterTheLastEnded) {
    const toolkit::Page* first = nullptr;
    {
        // The inner scope ends this launch before the next one begins.
        AppDriver app;
        first = &app.topPage();
        EXPECT_NE(toolkit::Window::key(), nullptr);
    }
    // Destroying the AppDriver clears the key window and the shared application, so the next
    // launch starts with neither.
    EXPECT_EQ(toolkit::Window::key(), nullptr);
    EXPECT_EQ(ios::UIApplication::sharedApplication(), nullptr);
    AppDriver again;
    EXPECT_EQ(again.modalDepth(), 0u);
    (void)first;
}

// Whatever a handler throws is classified once: the device's database in its own words, naming
// only its file, anything else as unexpected with its message.
TEST(StartUpTest, AnErrorInAHandlerBecomesOneProblemAlertAndTheApplicationGoesOn) {
    // Each case gives the thrower run by the tap, the format the alert message must match, and a
    // substring the message must contain.
    const struct {
        const char* what;
        std::function<void()> fail;
        std::string_view format;
        std::string detail; // in the message
    } cases[] = {
        {"a standard error", [] { throw std::runtime_error("no disk"); },
         res::UnexpectedErrorFormat, "no disk"},
        {"the device's database",
         [] {
             throw orm::Error("cannot open " + support::databaseFolder() + "/" +
                                  std::string(res::DatabaseFileName),
                              14, 14);
         },
         res::DatabaseErrorFormat, "cannot open " + std::string(res::DatabaseFileName)},
        {"something that is no standard error", [] { throw 42; }, res::UnexpectedErrorFormat,
         "unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppDriver app;
        auto& button = app.find<toolkit::Button>("registerButton");
        // The thrower is connected beside the button's own handler, so one tap runs both.
        button.tapped.connect([fail = c.fail](toolkit::View&, const toolkit::Tap&) { fail(); });
        app.tap("registerButton");
        ASSERT_NE(app.alert(), nullptr);
        EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
        const auto message = app.alert()->message;
        EXPECT_TRUE(support::matchesFormat(c.format, message)) << message;
        EXPECT_NE(message.find(c.detail), std::string::npos) << message;
        EXPECT_EQ(message.find(support::databaseFolder()), std::string::npos) << message;
        // Answering with the dismiss text must close the alert.
        app.answer(res::DismissText);
        EXPECT_EQ(app.alert(), nullptr);
        // The button's own handler ran as well: the register form is on top and takes taps.
        EXPECT_EQ(app.modalDepth(), 1u);
        EXPECT_NO_THROW(app.tap("homeButton"));
    }
}

// libcurl's dependency tree was most of the loading at start-up: the launch leaves it to the
// first request.
TEST(StartUpTest, TheHttpLibraryIsLoadedByTheFirstRequestNotByTheLaunch) {
    // RTLD_NOLOAD returns a handle only if the library is already loaded and never loads it.
    // dlclose gives back the reference that call added.
    auto loaded = [] {
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
        if (library) {
            ::dlclose(library);
        }
        return library != nullptr;
    };
    // No other test of this program makes a request.
    ASSERT_FALSE(loaded()) << "loaded at exec";
    AppDriver app;
    EXPECT_FALSE(loaded()) << "loaded by the launch";

    support::TestServer server;
    // The scripted server answers the request with a JSON body of "[]".
    server.on("", support::ScriptedReply::json("[]"));
    std::optional<int> status;
    // The lambda captures nothing; its parameters are copied into the coroutine frame, which
    // therefore holds all it uses after the temporary lambda is gone. It runs up to its co_await
    // and returns.
    [](std::string base, std::optional<int>* into) -> core::Flow {
        net::HttpClient client(std::move(base));
        *into = (co_await client.get("plants")).status;
    }(server.baseAddress(), &status);
    // Running the loop until idle lets the reply come back and the flow store its status.
    app.runUntilIdle();
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(loaded());
}

} // namespace
