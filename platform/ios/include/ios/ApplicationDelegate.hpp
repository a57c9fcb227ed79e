#pragma once
// The application delegate that starts the toolkit on iOS: it loads the application object, creates
// the key window with the main page and forwards the life-cycle to the application.
#include "ios/UIKit.hpp"

#include <toolkit/Application.hpp>

namespace ios {

class ApplicationDelegate : public ios::UIApplicationDelegate {
public:
    ApplicationDelegate();
    ~ApplicationDelegate() override;

    // Keeps the application object for the life of the process.
    void start(std::unique_ptr<toolkit::Application> application);
    toolkit::Application* application() const { return application_.get(); }
    toolkit::Window* window() const { return window_.get(); }

    // Creates the key window and shows the loaded application's main page.
    bool applicationDidFinishLaunchingWithOptions(ios::UIApplication& application,
                                                  const ios::NSDictionary& options) override;
    void applicationDidBecomeActive(ios::UIApplication& application) override;
    void applicationWillResignActive(ios::UIApplication& application) override;
    void applicationDidEnterBackground(ios::UIApplication& application) override;
    void applicationWillEnterForeground(ios::UIApplication& application) override;
    void applicationWillTerminate(ios::UIApplication& application) override;
    void applicationLanguageDidChange(ios::UIApplication& application) override;

private:
    std::unique_ptr<toolkit::Application> application_;
    std::unique_ptr<toolkit::Window> window_;
};

} // namespace ios
