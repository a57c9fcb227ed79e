/*
 * Native delegate whose launch callback initializes the toolkit, starts an ApplicationRoot, then
 * hands back to the base delegate's own launch handling.
 */
#include "app/AppDelegate.hpp"

#include "app/ApplicationRoot.hpp"

namespace app {

AppDelegate::AppDelegate() : ios::ApplicationDelegate() {}

ios::NSObject* AppDelegate::init() {
    return ios::ApplicationDelegate::init();
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(ios::UIApplication& application,
                                                           const ios::NSDictionary& options) {
    // Initialization must come first, because ApplicationRoot's constructor already sets the
    // languages and a main page.
    toolkit::initialize();
    start(std::make_unique<ApplicationRoot>());
    return ios::ApplicationDelegate::applicationDidFinishLaunchingWithOptions(application, options);
}

} // namespace app
