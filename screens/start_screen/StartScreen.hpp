#pragma once
#include <toolkit/Page.hpp>

namespace screens {

// The hub: three buttons, each presenting a new work screen.
class StartScreen : public toolkit::Page {
public:
    StartScreen();

    void onFirstOpenClicked(toolkit::View& sender, const toolkit::Tap& args);
    void onSecondOpenClicked(toolkit::View& sender, const toolkit::Tap& args);
    void onThirdOpenClicked(toolkit::View& sender, const toolkit::Tap& args);

private:
    toolkit::Button* firstOpenButton = nullptr;
    toolkit::Button* secondOpenButton = nullptr;
    toolkit::Button* thirdOpenButton = nullptr;
};

} // namespace screens
