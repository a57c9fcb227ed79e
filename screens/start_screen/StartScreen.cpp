/*
 * Builds the hub page from its markup and binds each of the three tap handlers by the name the
 * markup uses, then keeps the three buttons it names. Every handler hands a factory for its own
 * screen to the page's one RegisterOpening, so the screen is made only after the register is read
 * ahead, and a tap while any opening is under way presents nothing.
 */
#include "start_screen/StartScreen.hpp"

#include "markup/Markup.hpp"
#include "record_drill_down/RecordDrillDownScreen.hpp"
#include "record_query/RecordQueryScreen.hpp"
#include "submit_record/SubmitRecordScreen.hpp"

#include <memory>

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

core::Flow StartScreen::onFirstOpenClicked(toolkit::View&, const toolkit::Tap&) {
    // The lambda runs only inside present, after the read ahead, so a tap that is turned away
    // builds no screen.
    const auto make = [] { return std::make_unique<SubmitRecordScreen>(); };
    co_await opening.present(*this, make);
}

core::Flow StartScreen::onSecondOpenClicked(toolkit::View&, const toolkit::Tap&) {
    const auto make = [] { return std::make_unique<RecordQueryScreen>(); };
    co_await opening.present(*this, make);
}

core::Flow StartScreen::onThirdOpenClicked(toolkit::View&, const toolkit::Tap&) {
    const auto make = [] { return std::make_unique<RecordDrillDownScreen>(); };
    co_await opening.present(*this, make);
}

} // namespace screens
