/*
 * Runs the process's single UIApplication. UIApplicationMain creates it with a delegate allocated
 * through NativeClasses, calls the launch hooks and makes it active. It then runs the UI loop with
 * a device screen and a SIGINT/SIGTERM handler until the loop stops. The screen's callbacks move
 * the application between Active, Inactive and Background, and each step calls the matching
 * delegate method. Language changes are gathered and applied once on the loop. LaunchControl sets
 * options and deferral before UIApplicationMain, and shutdown empties the shared state so that a
 * later UIApplicationMain passes its once-only check.
 */
#include "ios/UIKit.hpp"

#include <core/DeviceLanguage.hpp>
#include <core/UiLoop.hpp>
#include <display/DeviceScreen.hpp>
#include <toolkit/Alerts.hpp>
#include <toolkit/Dependency.hpp>
#include <toolkit/Views.hpp>

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <stdexcept>

namespace ios {
namespace {
std::unique_ptr<UIApplication>& shared() {
    static std::unique_ptr<UIApplication> application;
    return application;
}
// Filled by setLaunchOptions, moved into the application at launch and left empty there.
NSDictionary pendingOptions;
// When true, UIApplicationMain returns after launching without running the loop, and terminate
// leaves the loop running.
bool deferLoop = false;
// Lets applicationWillTerminate fire only once per launch; shutdown sets it back.
bool terminated = false;
} // namespace

UIApplication* UIApplication::sharedApplication() {
    return shared().get();
}

// Only an Active application becomes Inactive; from Inactive or Background nothing is called.
void UIApplication::resignActive() {
    if (state_ == UIApplicationState::Active) {
        state_ = UIApplicationState::Inactive;
        delegate_->applicationWillResignActive(*this);
    }
}

void UIApplication::enterBackground() {
    if (state_ == UIApplicationState::Background) {
        return;
    }
    // From Active this passes through Inactive first, so the delegate sees willResignActive before
    // didEnterBackground.
    resignActive();
    state_ = UIApplicationState::Background;
    delegate_->applicationDidEnterBackground(*this);
}

void UIApplication::enterForeground() {
    if (state_ == UIApplicationState::Active) {
        return;
    }
    // willEnterForeground is sent only when coming back from Background; from Inactive only
    // didBecomeActive follows.
    if (state_ == UIApplicationState::Background) {
        delegate_->applicationWillEnterForeground(*this);
    }
    state_ = UIApplicationState::Active;
    delegate_->applicationDidBecomeActive(*this);
}

void UIApplication::changeLanguage(const std::string& locale) {
    const auto wanted = core::readLocaleName(locale);
    // Compared with the locale still waiting, or with the device's when none waits, so asking for
    // what would already be in effect does nothing.
    if (wanted == (pendingLocale_ ? core::readLocaleName(*pendingLocale_) : core::deviceLocale())) {
        return;
    }
    // Changes that come faster than a start make one start, in the last language.
    if (std::exchange(pendingLocale_, locale)) {
        return;
    }
    // Runs later on the UI loop and looks the application up again, as it may be gone by then.
    core::UiLoop::post([] {
        if (auto* application = UIApplication::sharedApplication()) {
            application->startAgain();
        }
    });
}

void UIApplication::startAgain() {
    // The pending locale is taken and cleared in one step, so a change asked for during the
    // restart sees nothing pending and posts a new start.
    if (!pendingLocale_ || !core::setDeviceLocale(*std::exchange(pendingLocale_, {}))) {
        return; // changed back before the start
    }
    // As the system ends the process: no flow of the old screens resumes, no alert stays.
    toolkit::AlertCenter::clear();
    core::UiLoop::dropOutstanding();
    delegate_->applicationLanguageDidChange(*this);
}

void UIApplication::terminate() {
    // The exchange keeps a signal and an explicit terminate from both calling
    // applicationWillTerminate.
    if (!std::exchange(terminated, true)) {
        delegate_->applicationWillTerminate(*this);
    }
    if (!deferLoop) {
        core::UiLoop::stop();
    }
}

void LaunchControl::setLaunchOptions(NSDictionary options) {
    pendingOptions = std::move(options);
}
void LaunchControl::setDeferMainLoop(bool defer) {
    deferLoop = defer;
}
bool LaunchControl::mainLoopDeferred() {
    return deferLoop;
}
void LaunchControl::shutdown() {
    if (auto* application = shared().get()) {
        application->terminate();
    }
    // Waiting flows go first (they may point into pages), then the application and its pages.
    toolkit::AlertCenter::clear();
    core::UiLoop::reset();
    shared().reset();
    // Cleared again after the application is gone, so nothing queued while it and its pages were
    // destroyed outlives them.
    toolkit::AlertCenter::clear();
    core::UiLoop::reset();
    toolkit::DependencyLookup::clear();
    toolkit::Changes::clearObservers();
    pendingOptions.clear();
    // deferLoop is not reset here; only the terminate guard is, so the next launch's terminate
    // reaches its delegate.
    terminated = false;
}

int UIApplicationMain(const std::vector<std::string>& args,
                      const std::optional<std::string>& principalClassName,
                      const std::optional<std::string>& delegateClassName) {
    (void)args; // UIKit reads no arguments of ours
    // shared() is emptied only when the loop ends or by shutdown, so a second call while the
    // application exists throws.
    if (shared()) {
        throw std::logic_error("UIApplicationMain runs once per process");
    }
    if (principalClassName && *principalClassName != "UIApplication") {
        throw std::runtime_error("unknown application class '" + *principalClassName + "'");
    }
    shared().reset(new UIApplication());
    UIApplication& application = *shared();
    application.launchOptions_ = std::exchange(pendingOptions, {});

    if (delegateClassName) {
        auto object = NativeClasses::alloc(*delegateClassName);
        // Checked before init, so an object of the wrong class is destroyed by its unique_ptr
        // without ever being initialised.
        if (!dynamic_cast<UIApplicationDelegate*>(object.get())) {
            throw std::runtime_error("'" + *delegateClassName + "' is no application delegate");
        }
        // Ownership passes to delegate_ through what init returns, which for NSObject is the
        // object itself.
        auto* initialised = object.release()->init();
        application.delegate_.reset(static_cast<UIApplicationDelegate*>(initialised));
    } else {
        application.delegate_ = std::make_unique<UIApplicationDelegate>();
    }

    auto& delegate = *application.delegate_;
    delegate.applicationWillFinishLaunchingWithOptions(application, application.launchOptions_);
    // The launch result is only stored; the application becomes active whatever the delegate
    // returned.
    application.launched_ =
        delegate.applicationDidFinishLaunchingWithOptions(application, application.launchOptions_);
    application.enterForeground();

    if (deferLoop) {
        // The caller gets back an active application and an idle loop, and drives core::UiLoop
        // itself.
        return 0;
    }
    // The device screen: the window drawn in a browser for as long as the main loop runs.
    auto screen = display::DeviceScreen::launch({
        .enterBackground = [] { shared()->enterBackground(); },
        .enterForeground = [] { shared()->enterForeground(); },
        .isForeground =
            [] { return shared()->applicationState() != UIApplicationState::Background; },
        .changeLanguage = [](const std::string& locale) { shared()->changeLanguage(locale); },
    });
    // Waits on the UI loop's own context, so the handler runs on the UI thread, and terminate
    // there stops the loop.
    boost::asio::signal_set signals(core::UiLoop::context(), SIGINT, SIGTERM);
    signals.async_wait([](const boost::system::error_code& error, int) {
        if (!error && shared()) {
            shared()->terminate();
        }
    });
    core::UiLoop::run();
    signals.cancel();
    // The screen goes before the application because its callbacks dereference shared().
    screen.reset();
    shared().reset();
    return 0;
}

} // namespace ios
