#include "record_query/RecordQueryScreen.hpp"

#include "markup/Markup.hpp"
#include "requests/ScreenRequests.hpp"
#include "start_screen/StartScreen.hpp"

#include <records/LocalStore.hpp>
#include <register_listing/RegisterSources.hpp>
#include <resources/Resources.hpp>

namespace screens {

RecordQueryScreen::RecordQueryScreen() : toolkit::Page() {
    loadMarkup(markup::RecordQueryScreen);
    recordImage = &child<toolkit::Image>("recordImage");
    recordPicker = &child<toolkit::Picker>("recordPicker");
    firstChoicePicker = &child<toolkit::Picker>("taskPicker");
    secondChoicePicker = &child<toolkit::Picker>("monthPicker");
    firstButton = &child<toolkit::Button>("queryButton");
    secondButton = &child<toolkit::Button>("homeButton");
    busyIndicator = &child<toolkit::BusyIndicator>("busyIndicator");
    resultPicker = &child<toolkit::Picker>("resultPicker");
    busy = BusyState(*busyIndicator);
    picture = RecordPicture(*recordImage);

    fillRecordPicker();

    for (auto text : res::FirstChoiceItemTexts) {
        firstChoicePicker->addItem(std::string(text));
    }
    for (auto text : res::SecondChoiceItemTexts) {
        secondChoicePicker->addItem(std::string(text));
    }

    recordPicker->choiceChanged.connect(this, &RecordQueryScreen::onRecordChanged);
    firstChoicePicker->choiceChanged.connect(this, &RecordQueryScreen::onChoiceChanged);
    secondChoicePicker->choiceChanged.connect(this, &RecordQueryScreen::onChoiceChanged);
    firstButton->tapped.connect(this, &RecordQueryScreen::onQueryClicked);
    secondButton->tapped.connect(this, &RecordQueryScreen::onNavigateClicked);
}

void RecordQueryScreen::fillRecordPicker() {
    std::shared_ptr<const records::RecordListing> listed;
    {
        records::LocalStore store; // closed by the scope, also when listing fails
        listed = store.listShared();
    }
    // The key texts of the listing every screen shares, in its order.
    recordPicker->setItemSource(screens::registerTags(std::move(listed)));
    firstButton->setEnabled(true);
}

void RecordQueryScreen::onRecordChanged(toolkit::View&, const toolkit::Choice&) {
    recordTurn.pass();
    // A choice gone (the plant no longer in the register) looks nothing up.
    if (const auto plant = recordPicker->selectedKey()) {
        picture.load(static_cast<std::int32_t>(*plant));
    } else {
        picture.forgetAsked();
    }
    resultPicker->clearItems();
}

void RecordQueryScreen::onChoiceChanged(toolkit::View&, const toolkit::Choice&) {
    choiceTurn.pass();
    resultPicker->clearItems();
}

core::Flow RecordQueryScreen::onQueryClicked(toolkit::View&, const toolkit::Tap&) {
    // The plant chosen, wherever the register now lists it.
    const auto plant = recordPicker->selectedKey();
    if (!plant) {
        co_await showAlert(res::ProblemTitleText, res::RecordNotChosenText, res::DismissText);
        co_return;
    }
    if (!firstChoicePicker->hasSelection()) {
        co_await showAlert(res::ProblemTitleText, res::FirstChoiceNotChosenText, res::DismissText);
        co_return;
    }
    if (!secondChoicePicker->hasSelection()) {
        co_await showAlert(res::ProblemTitleText, res::SecondChoiceNotChosenText, res::DismissText);
        co_return;
    }
    // The pickers show the device's language; the service knows the canonical task and month.
    const auto task = static_cast<std::size_t>(firstChoicePicker->selectedIndex());
    const auto month = static_cast<std::size_t>(secondChoicePicker->selectedIndex());
    runQuery(static_cast<std::int32_t>(*plant),
             core::Text(std::string(res::FirstChoiceItemTexts.canonical().at(task))),
             core::Text(std::string(res::SecondChoiceItemTexts.canonical().at(month))));
}

void RecordQueryScreen::onNavigateClicked(toolkit::View&, const toolkit::Tap&) {
    (void)modalStack().present(std::make_unique<StartScreen>());
}

core::Flow RecordQueryScreen::runQuery(std::int32_t plant, core::Text firstChoice,
                                       core::Text secondChoice) {
    // Results are listed only under the choices they were asked for.
    auto reply = co_await askShowing<records::QueryResultItem>(
        remote::RecordRequest(res::QueryAddressHead, plant)
            .then(res::QueryFirstChoiceLink, std::move(firstChoice))
            .then(res::QuerySecondChoiceLink, std::move(secondChoice))
            .askedIn(recordTurn, recordTurn.now())
            .askedIn(choiceTurn, choiceTurn.now()),
        &busy);
    if (!reply) {
        co_return;
    }

    // By the time the alert is dismissed the member may hold a later query's reply.
    queryResultItems = reply->items;
    co_await showAlert(res::SuccessTitleText, res::QueryDoneText, res::DismissText);
    for (const auto& item : reply->items) {
        // The reply names the task and month as the service knows them; they show translated.
        resultPicker->addItem(
            std::string(res::FirstChoiceItemTexts.shownFor(core::shown(item.first))) +
            std::string(res::ResultFieldSeparator) +
            std::string(res::SecondChoiceItemTexts.shownFor(core::shown(item.second))) +
            std::string(res::ResultFieldSeparator) + core::shown(item.third) +
            std::string(res::FourthLevelSeparator) + core::shown(item.fourth));
    }
}

} // namespace screens
