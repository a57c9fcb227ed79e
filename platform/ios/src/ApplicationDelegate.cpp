/*
 * Drives the toolkit application from the iOS life-cycle messages. start takes ownership of an
 * application once the toolkit is initialised. The launch message builds the key window on the
 * main page and then sends the started event. Background, foreground and language changes are
 * passed on to the application, while activation and termination do nothing here.
 */
#include "ios/ApplicationDelegate.hpp"

#include <stdexcept>

namespace ios {

ApplicationDelegate::ApplicationDelegate() = default;

ApplicationDelegate::~ApplicationDelegate() {
    // The window shows pages the application owns: it goes first.
    window_.reset();
    // The application is released only after the window.
    application_.reset();
}

void ApplicationDelegate::start(std::unique_ptr<toolkit::Application> application) {
    // start throws logic_error before the toolkit is initialised and leaves any earlier
    // application in place.
    if (!toolkit::isInitialized()) {
        throw std::logic_error("the toolkit is not initialised");
    }
    application_ = std::move(application);
}

bool ApplicationDelegate::applicationDidFinishLaunchingWithOptions(ios::UIApplication&,
                                                                   const ios::NSDictionary&) {
    // Without an application or a main page, no window is made and the launch answers false.
    if (!application_ || !application_->mainPage()) {
        return false;
    }
    window_ = std::make_unique<toolkit::Window>();
    window_->setRootPage(application_->mainPage());
    window_->showAsKey();
    // sendStarted runs only once the window is shown as key.
    application_->sendStarted();
    return true;
}

void ApplicationDelegate::applicationDidBecomeActive(ios::UIApplication&) {}
void ApplicationDelegate::applicationWillResignActive(ios::UIApplication&) {}

void ApplicationDelegate::applicationDidEnterBackground(ios::UIApplication&) {
    if (application_) {
        application_->sendToBackground();
    }
}

void ApplicationDelegate::applicationWillEnterForeground(ios::UIApplication&) {
    if (application_) {
        application_->sendToForeground();
    }
}

void ApplicationDelegate::applicationWillTerminate(ios::UIApplication&) {}

void ApplicationDelegate::applicationLanguageDidChange(ios::UIApplication&) {
    if (application_) {
        application_->sendLanguageChanged();
    }
}

} // namespace ios
