#include "start_screen/StartScreen.hpp"

#include "markup/Markup.hpp"
#include "record_drill_down/RecordDrillDownScreen.hpp"
#include "record_query/RecordQueryScreen.hpp"
#include "submit_record/SubmitRecordScreen.hpp"

#include <records/LocalStore.hpp>

namespace screens {

StartScreen::StartScreen() : toolkit::Page() {
    loadMarkup(markup::StartScreen,
               {
                   {"onFirstOpenClicked", handler(this, &StartScreen::onFirstOpenClicked)},
                   {"onSecondOpenClicked", handler(this, &StartScreen::onSecondOpenClicked)},
                   {"onThirdOpenClicked", handler(this, &StartScreen::onThirdOpenClicked)},
               });
    firstOpenButton = &child<toolkit::Button>("registerButton");
    secondOpenButton = &child<toolkit::Button>("actionButton");
    thirdOpenButton = &child<toolkit::Button>("shopButton");
}

template <class Screen> core::Task<> StartScreen::openListing() {
    // One screen for the taps that came while the register was read.
    if (opening) {
        co_return;
    }
    opening = true;
    co_await records::LocalStore::readAhead();
    opening = false;
    co_await modalStack().present(std::make_unique<Screen>());
}

core::Flow StartScreen::onFirstOpenClicked(toolkit::View&, const toolkit::Tap&) {
    co_await openListing<SubmitRecordScreen>();
}

core::Flow StartScreen::onSecondOpenClicked(toolkit::View&, const toolkit::Tap&) {
    co_await openListing<RecordQueryScreen>();
}

core::Flow StartScreen::onThirdOpenClicked(toolkit::View&, const toolkit::Tap&) {
    co_await openListing<RecordDrillDownScreen>();
}

} // namespace screens
