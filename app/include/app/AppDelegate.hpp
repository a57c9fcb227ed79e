#pragma once
#include <ios/ApplicationDelegate.hpp>

namespace app {

// The native application delegate "AppDelegate": it starts the toolkit and loads the application.
class AppDelegate : public ios::ApplicationDelegate {
public:
    AppDelegate();
    ios::NSObject* init() override;
    bool applicationDidFinishLaunchingWithOptions(ios::UIApplication& application,
                                                  const ios::NSDictionary& options) override;
};

} // namespace app
