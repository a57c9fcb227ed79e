#include "record_query/RecordQueryScreen.hpp"

#include "markup/Markup.hpp"
#include "start_screen/StartScreen.hpp"

#include <records/LocalStore.hpp>
#include <records/RequestConstant.hpp>
#include <remote/RecordLookup.hpp>
#include <remote/RemoteQuery.hpp>
#include <resources/Resources.hpp>

namespace screens {
namespace {

using remote::AddressPart;

// A reply item's field as shown; an absent field shows as the empty text.
std::string shown(const toolkit::Text& field) {
    return field.value_or(std::string());
}

} // namespace

RecordQueryScreen::RecordQueryScreen() : toolkit::Page(), imageNameText(std::string()) {
    loadMarkup(markup::RecordQueryScreen);
    recordImage = &child<toolkit::Image>("recordImage");
    recordPicker = &child<toolkit::Picker>("recordPicker");
    firstChoicePicker = &child<toolkit::Picker>("taskPicker");
    secondChoicePicker = &child<toolkit::Picker>("monthPicker");
    firstButton = &child<toolkit::Button>("queryButton");
    secondButton = &child<toolkit::Button>("homeButton");
    busyIndicator = &child<toolkit::BusyIndicator>("busyIndicator");
    resultPicker = &child<toolkit::Picker>("resultPicker");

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
    std::vector<records::StoredRecord> listed;
    {
        records::LocalStore store; // closes itself when listing fails
        listed = store.listRecords();
        store.close();
    }
    for (const auto& record : listed) {
        recordPicker->addItem(record.keyText);
    }
    firstButton->setEnabled(true);
}

void RecordQueryScreen::onRecordChanged(toolkit::View&, const toolkit::Choice&) {
    ++recordChanges;
    loadRecordImage(recordPicker->selectedItem());
    resultPicker->clearItems();
}

void RecordQueryScreen::onChoiceChanged(toolkit::View&, const toolkit::Choice&) {
    ++choiceChanges;
    resultPicker->clearItems();
}

toolkit::Flow RecordQueryScreen::onQueryClicked(toolkit::View&, const toolkit::Tap&) {
    if (!recordPicker->hasSelection()) {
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
    runQuery(recordPicker->selectedItem(), firstChoicePicker->selectedItem(),
             secondChoicePicker->selectedItem());
}

void RecordQueryScreen::onNavigateClicked(toolkit::View&, const toolkit::Tap&) {
    (void)modalStack().present(std::make_unique<StartScreen>());
}

toolkit::Flow RecordQueryScreen::loadRecordImage(toolkit::Text key) {
    // Any later choice of a plant starts a newer lookup; this one's picture is then out of date.
    const auto lookup = recordChanges;

    const auto found = co_await remote::recordForRequest(key);
    if (!found) {
        co_return;
    }
    const auto& record = *found;

    const records::RequestConstant constant;
    std::vector<AddressPart> address{
        AddressPart::fixed(res::ImageLookupHead),  AddressPart::value(key),
        AddressPart::fixed(res::AddressJoinText),  AddressPart::value(record.choiceText),
        AddressPart::fixed(res::ConstantLinkText), AddressPart::fixed(constant.value),
    };
    auto reply = co_await remote::query<records::ImageLookupItem>(std::move(address));
    if (reply.error) {
        co_await remote::alertRequestError(reply.error);
        co_return;
    }
    if (reply.empty) {
        co_await remote::alertEmptyReply();
        co_return;
    }
    if (recordChanges != lookup) {
        co_return;
    }

    imageLookupItems = std::move(reply.items);
    // The name belongs to this plant alone: a reply without items leaves none, not the last
    // plant's.
    imageNameText = std::string();
    for (const auto& item : *imageLookupItems) {
        imageNameText = shown(item.first);
    }
    recordImage->setSource(remote::pictureAddress(record.choiceText, *imageNameText));
}

toolkit::Flow RecordQueryScreen::runQuery(toolkit::Text key, toolkit::Text firstChoice,
                                          toolkit::Text secondChoice) {
    // Results are listed only under the choices they were asked for.
    const auto askedRecord = recordChanges;
    const auto askedChoices = choiceChanges;

    const auto found = co_await remote::recordForRequest(key);
    if (!found) {
        co_return;
    }

    busyIndicator->setBusy(true);
    const records::RequestConstant constant;
    std::vector<AddressPart> address{
        AddressPart::fixed(res::QueryAddressHead),      AddressPart::value(key),
        AddressPart::fixed(res::AddressJoinText),       AddressPart::value(found->choiceText),
        AddressPart::fixed(res::ConstantLinkText),      AddressPart::fixed(constant.value),
        AddressPart::fixed(res::QueryFirstChoiceLink),  AddressPart::value(firstChoice),
        AddressPart::fixed(res::QuerySecondChoiceLink), AddressPart::value(secondChoice),
    };
    auto reply = co_await remote::query<records::QueryResultItem>(std::move(address));
    busyIndicator->setBusy(false);
    if (reply.error) {
        co_await remote::alertRequestError(reply.error);
        co_return;
    }
    if (reply.empty) {
        co_await remote::alertEmptyReply();
        co_return;
    }
    if (recordChanges != askedRecord || choiceChanges != askedChoices) {
        co_return;
    }

    // By the time the alert is dismissed the member may hold a later query's reply.
    queryResultItems = reply.items;
    co_await showAlert(res::SuccessTitleText, res::QueryDoneText, res::DismissText);
    for (const auto& item : reply.items) {
        resultPicker->addItem(shown(item.first) + std::string(res::ResultFieldSeparator) +
                              shown(item.second) + std::string(res::ResultFieldSeparator) +
                              shown(item.third) + std::string(res::FourthLevelSeparator) +
                              shown(item.fourth));
    }
}

} // namespace screens
