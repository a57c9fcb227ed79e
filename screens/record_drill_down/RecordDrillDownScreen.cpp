#include "record_drill_down/RecordDrillDownScreen.hpp"

#include "markup/Markup.hpp"
#include "start_screen/StartScreen.hpp"

#include <records/LocalStore.hpp>
#include <resources/Resources.hpp>

namespace screens {

RecordDrillDownScreen::RecordDrillDownScreen() : toolkit::Page() {
    imageNameText = std::string();
    loadMarkup(markup::RecordDrillDownScreen);
    recordImage = &child<toolkit::Image>("recordImage");
    firstLevelPicker = &child<toolkit::Picker>("plantPicker");
    secondLevelPicker = &child<toolkit::Picker>("topicPicker");
    thirdLevelPicker = &child<toolkit::Picker>("productPicker");
    firstButton = &child<toolkit::Button>("actionButton");
    secondButton = &child<toolkit::Button>("homeButton");
    busyIndicator = &child<toolkit::BusyIndicator>("busyIndicator");
    fourthLevelPicker = &child<toolkit::Picker>("offerPicker");

    // Filled before its handler is attached, so that building the screen starts no load.
    fillFirstLevel();

    firstLevelPicker->choiceChanged.connect(this, &RecordDrillDownScreen::onFirstLevelChanged);
    secondLevelPicker->choiceChanged.connect(this, &RecordDrillDownScreen::onSecondLevelChanged);
    thirdLevelPicker->choiceChanged.connect(this, &RecordDrillDownScreen::onThirdLevelChanged);
    firstButton->tapped.connect(this, &RecordDrillDownScreen::onClearFourthClicked);
    secondButton->tapped.connect(this, &RecordDrillDownScreen::onNavigateClicked);
}

void RecordDrillDownScreen::fillFirstLevel() {
    records::LocalStore store;
    auto stored = store.listRecords();
    store.close();
    for (auto& record : stored) {
        firstLevelPicker->addItem(std::move(record.keyText));
    }
}

toolkit::Flow RecordDrillDownScreen::onFirstLevelChanged(toolkit::View&, const toolkit::Choice&) {
    if (!firstLevelPicker->hasSelection()) {
        co_await showAlert(res::ProblemTitleText, res::FirstLevelMissingText, res::DismissText);
        co_return;
    }
    loadRecordImage(firstLevelPicker->selectedItem());

    secondLevelPicker->clearItems();
    thirdLevelPicker->clearItems();
    fourthLevelPicker->clearItems();
    ++turns.secondLevel;
    ++turns.thirdLevel;
    ++turns.fourthLevel;

    auto firstLevelText = firstLevelPicker->selectedItem();
    if (!firstLevelText) {
        co_await showAlert(res::ProblemTitleText, res::FirstLevelEmptyText, res::DismissText);
        co_return;
    }
    loadSecondLevel(std::move(firstLevelText));
}

toolkit::Flow RecordDrillDownScreen::onSecondLevelChanged(toolkit::View&, const toolkit::Choice&) {
    if (!secondLevelPicker->hasSelection()) {
        co_await showAlert(res::ProblemTitleText, res::SecondLevelMissingText, res::DismissText);
        co_return;
    }

    thirdLevelPicker->clearItems();
    fourthLevelPicker->clearItems();
    ++turns.thirdLevel;
    ++turns.fourthLevel;

    loadThirdLevel(secondLevelPicker->selectedItem(), firstLevelPicker->selectedItem());
}

toolkit::Flow RecordDrillDownScreen::onThirdLevelChanged(toolkit::View&, const toolkit::Choice&) {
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
    loadFourthLevel(secondLevelPicker->selectedItem(), thirdLevelPicker->selectedItem(),
                    firstLevelPicker->selectedItem());
}

void RecordDrillDownScreen::onClearFourthClicked(toolkit::View&, const toolkit::Tap&) {
    fourthLevelPicker->clearItems();
}

void RecordDrillDownScreen::onNavigateClicked(toolkit::View&, const toolkit::Tap&) {
    (void)modalStack().present(std::make_unique<StartScreen>());
}

} // namespace screens
