#pragma once
#include <toolkit/Application.hpp>

namespace app {

// The application object: it chooses the first screen and speaks the device's language.
class ApplicationRoot : public toolkit::Application {
public:
    ApplicationRoot();

protected:
    void onStarted() override;
    void onBackground() override;
    void onForeground() override;
    // As a phone starts an application again after a language change: a new start screen in the
    // new language, alone; nothing of the screens shown before stays.
    void onLanguageChanged() override;
};

} // namespace app
