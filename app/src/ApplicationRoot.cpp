#include "app/ApplicationRoot.hpp"

#include "start_screen/StartScreen.hpp"

#include <core/DeviceLanguage.hpp>
#include <resources/Resources.hpp>

namespace app {
namespace {

// The texts are read in the device's language; English speaks for any other.
void followDeviceLanguage() {
    res::setCurrentLanguage(res::languageOf(core::deviceLocale()).value_or(res::Language::English));
}

} // namespace

ApplicationRoot::ApplicationRoot() : toolkit::Application() {
    followDeviceLanguage();
    auto startScreen = std::make_unique<screens::StartScreen>();
    setMainPage(std::move(startScreen));
}

void ApplicationRoot::onStarted() {}
void ApplicationRoot::onBackground() {}
void ApplicationRoot::onForeground() {}

void ApplicationRoot::onLanguageChanged() {
    followDeviceLanguage();
    if (auto* window = toolkit::Window::key()) {
        (void)window->modalStack().present(std::make_unique<screens::StartScreen>());
    }
}

} // namespace app
