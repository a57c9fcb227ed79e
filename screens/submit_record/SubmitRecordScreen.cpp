#include "submit_record/SubmitRecordScreen.hpp"

#include "markup/Markup.hpp"
#include "record_detail/RecordDetailScreen.hpp"
#include "row_cell/RecordRowCell.hpp"
#include "start_screen/StartScreen.hpp"

#include <records/ListingSources.hpp>
#include <records/LocalStore.hpp>
#include <records/StoreErrors.hpp>
#include <remote/RemoteQuery.hpp>
#include <resources/Resources.hpp>

#include <fmt/format.h>

#include <stdexcept>

namespace screens {
namespace {

// Built outside the flow: a braced list inside a coroutine's co_await trips the compiler.
std::vector<remote::AddressPart> submitAddress(const core::Text& key, const core::Text& choice,
                                               const core::Text& nickname) {
    return {
        remote::AddressPart::fixed(res::SubmitAddressHead), remote::AddressPart::value(key),
        remote::AddressPart::fixed(res::AddressJoinText),   remote::AddressPart::value(choice),
        remote::AddressPart::fixed(res::SubmitAddressLink), remote::AddressPart::value(nickname),
    };
}

// A reply is usable only when every item carries a status; anything else is not the service's
// answer to a registration.
void needStatuses(remote::Reply<records::SubmitReplyItem>& reply) {
    for (const auto& item : reply.items) {
        if (!item.status) {
            reply.refuse("the reply has an item without a status");
            return;
        }
    }
}

// Opens the store and makes sure it could take this plant now (folder, file, table and its row
// with the room it needs), so that the service is not asked to register a plant this device
// cannot keep.
std::exception_ptr storeNotReady(const records::StoredRecord& record) {
    try {
        records::LocalStore store;
        store.checkInsert(record);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// How storing a confirmed plant ended: whether the plant is in the store now, and what failed
// (saving it, or, once it is saved, showing the list).
struct Storing {
    bool saved = false;
    std::exception_ptr failure;
};

// Stores the confirmed record, unless the store already holds it as one row (a second tap on
// Register, or a retry of a registration whose end was not seen), and shows the list as the
// store now has it.
Storing storeRecord(records::StoredRecord& record, toolkit::RowList& list) {
    Storing outcome;
    try {
        records::LocalStore store;
        try {
            if (!store.holdsSameRecord(record)) {
                store.insertRecord(record);
            }
        } catch (const orm::IdentityOutOfRange&) {
            // The row stands; only its id did not come back, and the list reads it anew.
        }
        outcome.saved = true;
        list.setItemSource(records::recordItems(store.listShared()));
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

} // namespace

SubmitRecordScreen::SubmitRecordScreen() : toolkit::Page(), statusText() {
    loadMarkup(markup::SubmitRecordScreen);
    firstEntry = &child<toolkit::Entry>("keyEntry");
    secondEntry = &child<toolkit::Entry>("secondTextEntry");
    choicePicker = &child<toolkit::Picker>("choicePicker");
    busyIndicator = &child<toolkit::BusyIndicator>("busyIndicator");
    firstButton = &child<toolkit::Button>("submitButton");
    secondButton = &child<toolkit::Button>("homeButton");
    recordList = &child<toolkit::RowList>("recordList");

    for (auto choice : res::ChoiceItemTexts) {
        choicePicker->addItem(std::string(choice));
    }

    firstButton->tapped.connect(this, &SubmitRecordScreen::onSubmitClicked);
    secondButton->tapped.connect(this, &SubmitRecordScreen::onNavigateClicked);
    recordList->rowSelected.connect(this, &SubmitRecordScreen::onRecordSelected);

    recordList->setRowMaker(toolkit::rowMaker<RecordRowCell>());

    records::LocalStore store;
    recordList->setItemSource(records::recordItems(store.listShared()));
}

core::Flow SubmitRecordScreen::onSubmitClicked(toolkit::View&, const toolkit::Tap&) {
    // Only an empty text is missing: blanks are a value the service may judge.
    if (firstEntry->text().empty()) {
        co_await showAlert(res::ProblemTitleText, res::FirstEntryMissingText, res::DismissText);
        firstEntry->focus();
        co_return;
    }
    if (secondEntry->text().empty()) {
        co_await showAlert(res::ProblemTitleText, res::SecondEntryMissingText, res::DismissText);
        secondEntry->focus();
        co_return;
    }
    const core::Text choice = choicePicker->selectedItem();
    if (!choice || choice->empty()) {
        co_await showAlert(res::ProblemTitleText, res::ChoiceMissingText, res::DismissText);
        choicePicker->focus();
        co_return;
    }
    records::StoredRecord record;
    record.keyText = firstEntry->text();
    record.secondText = secondEntry->text();
    record.choiceText = choice;

    // Nothing is sent for a plant that could not be kept once confirmed.
    if (auto failure = storeNotReady(record)) {
        co_await remote::alertRequestError(failure);
        co_return;
    }

    busyIndicator->setBusy(true);

    // Note the order: tag, family, nickname.
    auto reply = co_await remote::query<records::SubmitReplyItem>(
        submitAddress(record.keyText, record.choiceText, record.secondText));
    const auto outcome = settle(std::move(reply), std::move(record));
    busyIndicator->setBusy(false);
    co_await showAlert(outcome.title, outcome.message, res::DismissText);
}

SubmitRecordScreen::Outcome
SubmitRecordScreen::settle(remote::Reply<records::SubmitReplyItem> reply,
                           records::StoredRecord record) {
    if (!reply.error && !reply.empty) {
        needStatuses(reply);
    }
    if (reply.error) {
        return {res::ProblemTitleText, remote::requestErrorText(reply.error)};
    }
    if (reply.empty) {
        return {res::ProblemTitleText, std::string(res::EmptyReplyText)};
    }

    replyItems = std::move(reply.items);
    for (const auto& item : *replyItems) {
        statusText = *item.status;
    }
    // An empty list keeps the earlier status, but only this reply can confirm this plant.
    const bool accepted = !replyItems->empty() && statusText == res::AcceptedStatusValue;
    if (!accepted) {
        return {res::ProblemTitleText, std::string(res::SubmitRejectedText)};
    }
    const auto storing = storeRecord(record, *recordList);
    if (!storing.saved) {
        // The service has the plant now; the entries stay for a second try, which it accepts
        // again.
        return {res::ProblemTitleText,
                fmt::format(fmt::runtime(std::string_view(res::RegisteredNotSavedFormat)),
                            res::DatabaseFileName, records::storeErrorDetail(storing.failure))};
    }
    // Saved: the entries are done with, whatever happened to the list after.
    firstEntry->setText("");
    secondEntry->setText("");
    if (storing.failure) {
        return {res::ProblemTitleText,
                fmt::format(fmt::runtime(std::string_view(res::SavedNotListedFormat)),
                            res::DatabaseFileName, records::storeErrorDetail(storing.failure))};
    }
    return {res::SuccessTitleText, std::string(res::SubmitAcceptedText)};
}

void SubmitRecordScreen::onNavigateClicked(toolkit::View&, const toolkit::Tap&) {
    (void)modalStack().present(std::make_unique<StartScreen>());
}

void SubmitRecordScreen::onRecordSelected(toolkit::View&, const toolkit::RowSelection& args) {
    if (!args.item) {
        return;
    }
    const auto* record = args.item.as<records::StoredRecord>();
    if (!record) {
        throw std::logic_error("a row of the plant list holds no stored plant");
    }
    (void)modalStack().present(std::make_unique<RecordDetailScreen>(*record));
}

} // namespace screens
