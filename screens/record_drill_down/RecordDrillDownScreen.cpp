/*
 * Drives four chained pickers: the plant comes from the shared register listing, and the second,
 * third and fourth level lists are fetched from the plant service for the choices above. Each
 * change handler clears the lists below and passes their turns, so replies already in flight are
 * dropped, then starts the next load without awaiting it. The loads share the busy state and
 * askShowing, and the picture follows the plant choice.
 */
#include "record_drill_down/RecordDrillDownScreen.hpp"

#include "markup/Markup.hpp"
#include "requests/ScreenRequests.hpp"
#include "start_screen/StartScreen.hpp"

#include <records/LocalStore.hpp>
#include <register_listing/RegisterSources.hpp>
#include <resources/Resources.hpp>

namespace screens {

RecordDrillDownScreen::RecordDrillDownScreen() : toolkit::Page() {
    loadMarkup(markup::RecordDrillDownScreen);
    recordImage = &child<toolkit::Image>("recordImage");
    firstLevelPicker = &child<toolkit::Picker>("plantPicker");
    secondLevelPicker = &child<toolkit::Picker>("topicPicker");
    thirdLevelPicker = &child<toolkit::Picker>("productPicker");
    firstButton = &child<toolkit::Button>("actionButton");
    secondButton = &child<toolkit::Button>("homeButton");
    busyIndicator = &child<toolkit::BusyIndicator>("busyIndicator");
    fourthLevelPicker = &child<toolkit::Picker>("offerPicker");
    busy = BusyState(*busyIndicator, firstButton);
    picture = RecordPicture(*recordImage);

    // Filled before its handler is attached, so that building the screen starts no load.
    fillFirstLevel();

    firstLevelPicker->choiceChanged.connect(this, &RecordDrillDownScreen::onFirstLevelChanged);
    secondLevelPicker->choiceChanged.connect(this, &RecordDrillDownScreen::onSecondLevelChanged);
    thirdLevelPicker->choiceChanged.connect(this, &RecordDrillDownScreen::onThirdLevelChanged);
    firstButton->tapped.connect(this, &RecordDrillDownScreen::onClearFourthClicked);
    secondButton->tapped.connect(this, &RecordDrillDownScreen::onNavigateClicked);
}

void RecordDrillDownScreen::fillFirstLevel() {
    std::shared_ptr<const records::RecordListing> stored;
    {
        records::LocalStore store; // closed by the scope, also when listing fails
        stored = store.listShared();
    }
    // The key texts of the listing every screen shares, in its order.
    firstLevelPicker->setItemSource(screens::registerTags(std::move(stored)));
}

core::Flow RecordDrillDownScreen::onFirstLevelChanged(toolkit::View&, const toolkit::Choice&) {
    // The plant chosen, wherever the register now lists it; a choice gone is none.
    const auto plant = firstLevelPicker->selectedKey();
    // A plant that is chosen but no longer in the register reads as no selection and gets the same
    // alert.
    if (!firstLevelPicker->hasSelection() || !plant) {
        co_await showAlert(res::ProblemTitleText, res::FirstLevelMissingText, res::DismissText);
        co_return;
    }
    const auto firstLevelPlant = static_cast<std::int32_t>(*plant);
    picture.load(firstLevelPlant);

    // The lists below are emptied and their turns passed before the new load, so a reply still on
    // its way for the old plant finds its turn gone and is not applied.
    secondLevelPicker->clearItems();
    thirdLevelPicker->clearItems();
    fourthLevelPicker->clearItems();
    secondLevelTurn.pass();
    thirdLevelTurn.pass();
    fourthLevelTurn.pass();

    // This check comes after the reset, so an empty choice still leaves the lower levels cleared.
    if (!firstLevelPicker->selectedItem()) {
        co_await showAlert(res::ProblemTitleText, res::FirstLevelEmptyText, res::DismissText);
        co_return;
    }
    // Not awaited: the handler returns once the load reaches its first wait.
    loadSecondLevel(firstLevelPlant);
}

core::Flow RecordDrillDownScreen::onSecondLevelChanged(toolkit::View&, const toolkit::Choice&) {
    // Without a selection only the alert shows; the lower lists stay as they are.
    if (!secondLevelPicker->hasSelection()) {
        co_await showAlert(res::ProblemTitleText, res::SecondLevelMissingText, res::DismissText);
        co_return;
    }

    // Only the levels below the second are reset; the second list and its turn are kept.
    thirdLevelPicker->clearItems();
    fourthLevelPicker->clearItems();
    thirdLevelTurn.pass();
    fourthLevelTurn.pass();

    // If the plant has left the register by now, nothing loads and the lower lists stay empty.
    if (const auto plant = firstLevelPicker->selectedKey()) {
        loadThirdLevel(core::asRead(secondLevelPicker->selectedItem()),
                       static_cast<std::int32_t>(*plant));
    }
}

core::Flow RecordDrillDownScreen::onThirdLevelChanged(toolkit::View&, const toolkit::Choice&) {
    // The three choices are checked top-down, so the highest missing one decides the alert.
    if (!firstLevelPicker->hasSelection()) {
        co_await showAlert(res::ProblemTitleText, res::FirstLevelMissingText, res::DismissText);
        co_return;
    }
    if (!secondLevelPicker->hasSelection()) {
        co_await showAlert(res::ProblemTitleText, res::SecondLevelMissingText, res::DismissText);
        co_return;
    }
    if (!thirdLevelPicker->hasSelection()) {
        co_await showAlert(res::ProblemTitleText, res::ThirdLevelMissingText, res::DismissText);
        co_return;
    }
    // The offers stay until their reply arrives; the load empties the picker then.
    if (const auto plant = firstLevelPicker->selectedKey()) {
        // The service's words are shown with their breaking hints and sent as they read.
        loadFourthLevel(core::asRead(secondLevelPicker->selectedItem()),
                        core::asRead(thirdLevelPicker->selectedItem()),
                        static_cast<std::int32_t>(*plant));
    }
}

// Only the visible list is emptied; the fourth turn is not passed, so a load already in flight
// still fills it when its reply is applied.
void RecordDrillDownScreen::onClearFourthClicked(toolkit::View&, const toolkit::Tap&) {
    fourthLevelPicker->clearItems();
}

void RecordDrillDownScreen::onNavigateClicked(toolkit::View&, const toolkit::Tap&) {
    (void)modalStack().present(std::make_unique<StartScreen>());
}

// ---- The three list loads: one request procedure, differing in the address they ask for and in
// what they do with the reply. ----

core::Flow RecordDrillDownScreen::loadSecondLevel(std::int32_t firstLevelPlant) {
    // Asking with the turn's next ticket passes the turn, so this load supersedes any earlier
    // second level load still waiting.
    auto reply = co_await askShowing<records::SecondLevelItem>(
        remote::RecordRequest(res::SecondLevelHead, firstLevelPlant)
            .askedIn(secondLevelTurn, secondLevelTurn.next())
            .needingFirstFields(),
        &busy);
    // No reply leaves the list as the change handler cleared it.
    if (!reply) {
        co_return;
    }

    secondLevelItems = std::move(reply->items);
    // Items are appended to the list the change handler already emptied, each shown by its first
    // field.
    for (const auto& item : *secondLevelItems) {
        secondLevelPicker->addItem(item.first);
    }
}

core::Flow RecordDrillDownScreen::loadThirdLevel(core::Text secondLevelText,
                                                 std::int32_t firstLevelPlant) {
    auto reply = co_await askShowing<records::ThirdLevelItem>(
        remote::RecordRequest(res::ThirdLevelHead, firstLevelPlant)
            .then(res::SecondLevelLink, std::move(secondLevelText))
            .askedIn(thirdLevelTurn, thirdLevelTurn.next())
            .needingFirstFields(),
        &busy);
    if (!reply) {
        co_return;
    }

    thirdLevelItems = std::move(reply->items);
    for (const auto& item : *thirdLevelItems) {
        thirdLevelPicker->addItem(item.first);
    }
}

core::Flow RecordDrillDownScreen::loadFourthLevel(core::Text secondLevelText,
                                                  core::Text thirdLevelText,
                                                  std::int32_t firstLevelPlant) {
    // An offer without its first field still lists, as the empty text before its price.
    const auto asked = fourthLevelTurn.next();
    // Unlike the other two levels, this request does not ask for the first fields.
    auto reply = co_await askShowing<records::FourthLevelItem>(
        remote::RecordRequest(res::FourthLevelHead, firstLevelPlant)
            .then(res::SecondLevelLink, std::move(secondLevelText))
            .then(res::ThirdLevelLink, std::move(thirdLevelText))
            .askedIn(fourthLevelTurn, asked),
        &busy);
    if (!reply) {
        co_return;
    }

    // Stored in the member even if the turn passes while the alert is open.
    fourthLevelItems = std::move(reply->items);
    co_await showAlert(res::SuccessTitleText, res::FourthLevelLoadedText, res::DismissText);
    // Checked after the alert because a choice can change while it is open; a passed turn leaves
    // the list to the newer choice.
    if (!fourthLevelTurn.isNow(asked)) {
        co_return;
    }
    fourthLevelPicker->clearItems();
    for (const auto& item : *fourthLevelItems) {
        fourthLevelPicker->addItem(core::shown(item.first) +
                                   std::string(res::FourthLevelSeparator) +
                                   core::shown(item.fourth));
    }
}

} // namespace screens
