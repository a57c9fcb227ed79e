#include "app/ApplicationRoot.hpp"

#include "start_screen/StartScreen.hpp"

namespace app {

ApplicationRoot::ApplicationRoot() : toolkit::Application() {
    auto startScreen = std::make_unique<screens::StartScreen>();
    setMainPage(std::move(startScreen));
}

void ApplicationRoot::onStarted() {}
void ApplicationRoot::onBackground() {}
void ApplicationRoot::onForeground() {}

} // namespace app
