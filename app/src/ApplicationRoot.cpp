#include "app/ApplicationRoot.hpp"

#include "start_screen/StartScreen.hpp"

#include <core/DeviceLanguage.hpp>
#include <resources/Resources.hpp>

#include <string>
#include <vector>

namespace app {
namespace {

// The texts are read in the language the device shows, one of those the resources are written in.
void followDeviceLanguage() {
    core::setSpokenLanguages(
        std::vector<std::string>(res::LanguageTags.begin(), res::LanguageTags.end()));
    res::setCurrentLanguage(
        res::languageOf(core::shownLanguage().language).value_or(res::Language::English));
}

} // namespace

ApplicationRoot::ApplicationRoot() : toolkit::Application() {
    followDeviceLanguage();
    setMainPage(std::make_unique<screens::StartScreen>());
}

void ApplicationRoot::onStarted() {}
void ApplicationRoot::onBackground() {}
void ApplicationRoot::onForeground() {}

void ApplicationRoot::onLanguageChanged() {
    followDeviceLanguage();
    startAgain(std::make_unique<screens::StartScreen>());
}

} // namespace app
