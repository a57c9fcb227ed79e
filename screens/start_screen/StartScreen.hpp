#pragma once
#include "register_listing/RegisterOpening.hpp"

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
    // One screen that lists the register at a time, however quick the taps.
    RegisterOpening opening;
    toolkit::Button* firstOpenButton = nullptr;
    toolkit::Button* secondOpenButton = nullptr;
    toolkit::Button* thirdOpenButton = nullptr;
};

} // namespace screens
