#pragma once
#include "ios/Foundation.hpp"

#include <optional>
#include <string>
#include <vector>

namespace ios {

class UIApplication;

// The messages UIKit sends to the application delegate. The defaults answer nothing.
class UIApplicationDelegate : public NSObject {
public:
    virtual bool applicationWillFinishLaunchingWithOptions(UIApplication&, const NSDictionary&) {
        return true;
    }
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication&, const NSDictionary&) {
        return true;
    }
    virtual void applicationDidBecomeActive(UIApplication&) {}
    virtual void applicationWillResignActive(UIApplication&) {}
    virtual void applicationDidEnterBackground(UIApplication&) {}
    virtual void applicationWillEnterForeground(UIApplication&) {}
    virtual void applicationWillTerminate(UIApplication&) {}
    virtual bool applicationContinueUserActivity(UIApplication&, const std::string&) {
        return false;
    }
    virtual void applicationDidUpdateUserActivity(UIApplication&, const std::string&) {}
    // The device's language changed (core::shownLanguage() tells which) and the application
    // starts again in it: nothing the old screens waited for is left.
    virtual void applicationLanguageDidChange(UIApplication&) {}
};

enum class UIApplicationState { Active, Inactive, Background };

class UIApplication : public NSObject {
public:
    static UIApplication* sharedApplication(); // null before launch and after shutdown
    UIApplicationDelegate* delegate() const { return delegate_.get(); }
    UIApplicationState applicationState() const { return state_; }
    const NSDictionary& launchOptions() const { return launchOptions_; }
    bool didFinishLaunchingResult() const { return launched_; }

    // Life-cycle as the device reports it.
    void resignActive();    // will resign active
    void enterBackground(); // will resign active (when active), did enter background
    void enterForeground(); // will enter foreground, did become active
    void terminate();       // will terminate, then the main loop ends
    // The device's language as the person chose it ("de"): when it is another locale, the
    // device takes it on a later turn and the application starts again in it, as a phone ends
    // and starts it. Changes before that start make one start, in the last.
    void changeLanguage(const std::string& locale);

private:
    friend int UIApplicationMain(const std::vector<std::string>&, const std::optional<std::string>&,
                                 const std::optional<std::string>&);
    friend struct LaunchControl;
    std::unique_ptr<UIApplicationDelegate> delegate_;
    UIApplicationState state_ = UIApplicationState::Inactive;
    NSDictionary launchOptions_;
    bool launched_ = false;
    std::optional<std::string> pendingLocale_; // chosen, until the start in it

    // The device takes the chosen locale; whatever the old screens wait for ends, and the
    // delegate starts the application anew.
    void startAgain();
};

// Creates the application object and its delegate (by class name), sends the launch messages
// and runs the main loop until the application terminates.
int UIApplicationMain(const std::vector<std::string>& args,
                      const std::optional<std::string>& principalClassName,
                      const std::optional<std::string>& delegateClassName);

// How the next launch behaves; set by test drivers before they launch.
struct LaunchControl {
    // Launch options the system hands to the delegate.
    static void setLaunchOptions(NSDictionary options);
    // When deferred, UIApplicationMain returns right after launching and the caller drives
    // the UI loop; shutdown() later ends the application.
    static void setDeferMainLoop(bool defer);
    static bool mainLoopDeferred();
    // Ends a deferred application: will terminate, then everything it built is released.
    static void shutdown();
};

} // namespace ios
