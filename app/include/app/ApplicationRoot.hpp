#pragma once
#include <toolkit/Application.hpp>

namespace app {

// The application object: its only job is to choose the first screen.
class ApplicationRoot : public toolkit::Application {
public:
    ApplicationRoot();

protected:
    void onStarted() override;
    void onBackground() override;
    void onForeground() override;
};

} // namespace app
