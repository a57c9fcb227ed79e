#pragma once
#include <toolkit/Application.hpp>

namespace app {

// The application object: its only job is to choose the first screen.
class ApplicationRoot : public toolkit::Application {
public:
    ApplicationRoot();

protected:
    void onStart() override;
    void onSleep() override;
    void onResume() override;
};

} // namespace app
