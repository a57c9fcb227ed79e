#pragma once
// The toolkit's application delegate on iOS: it loads the application object, creates the key
// window with the main page and forwards the life-cycle to the application.
#include "toolkit/Application.hpp"

#include <ios/UIKit.hpp>

namespace toolkit {

class ApplicationDelegate : public ios::UIApplicationDelegate {
public:
    ApplicationDelegate();
    ~ApplicationDelegate() override;

    // Keeps the application object for the life of the process.
    void start(std::unique_ptr<Application> application);
    Application* application() const { return application_.get(); }
    Window* window() const { return window_.get(); }

    // Creates the key window and shows the loaded application's main page.
    bool applicationDidFinishLaunchingWithOptions(ios::UIApplication& application,
                                                  const ios::NSDictionary& options) override;
    void applicationDidBecomeActive(ios::UIApplication& application) override;
    void applicationWillResignActive(ios::UIApplication& application) override;
    void applicationDidEnterBackground(ios::UIApplication& application) override;
    void applicationWillEnterForeground(ios::UIApplication& application) override;
    void applicationWillTerminate(ios::UIApplication& application) override;

private:
    std::unique_ptr<Application> application_;
    std::unique_ptr<Window> window_;
};

} // namespace toolkit
