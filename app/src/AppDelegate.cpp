#include "app/AppDelegate.hpp"

#include "app/ApplicationRoot.hpp"

namespace app {

AppDelegate::AppDelegate() : toolkit::ApplicationDelegate() {}

ios::NSObject* AppDelegate::init() {
    return toolkit::ApplicationDelegate::init();
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(ios::UIApplication& application,
                                                           const ios::NSDictionary& options) {
    toolkit::initialize();
    start(std::make_unique<ApplicationRoot>());
    return toolkit::ApplicationDelegate::applicationDidFinishLaunchingWithOptions(application,
                                                                                  options);
}

} // namespace app
