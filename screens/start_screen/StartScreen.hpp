#pragma once
#include <core/Flow.hpp>
#include <toolkit/Page.hpp>

namespace screens {

// The hub: three buttons, each presenting a new work screen.
class StartScreen : public toolkit::Page {
public:
    StartScreen();

    core::Flow onFirstOpenClicked(toolkit::View& sender, const toolkit::Tap& args);
    core::Flow onSecondOpenClicked(toolkit::View& sender, const toolkit::Tap& args);
    core::Flow onThirdOpenClicked(toolkit::View& sender, const toolkit::Tap& args);

private:
    // Presents a screen that lists the register once the register is read ahead, off the UI
    // thread when it must be read anew.
    template <class Screen> core::Task<> openListing();
    bool opening = false;
    toolkit::Button* firstOpenButton = nullptr;
    toolkit::Button* secondOpenButton = nullptr;
    toolkit::Button* thirdOpenButton = nullptr;
};

} // namespace screens
