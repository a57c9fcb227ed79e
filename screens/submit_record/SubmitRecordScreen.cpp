#include "submit_record/SubmitRecordScreen.hpp"

#include "markup/Markup.hpp"
#include "record_detail/RecordDetailScreen.hpp"
#include "requests/ScreenRequests.hpp"
#include "row_cell/RecordRowCell.hpp"
#include "start_screen/StartScreen.hpp"

#include <records/LocalStore.hpp>
#include <records/StoreErrors.hpp>
#include <register_listing/RegisterSources.hpp>
#include <remote/RemoteQuery.hpp>
#include <resources/Resources.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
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
    const auto& items = reply->items;
    if (!std::all_of(items.begin(), items.end(), [](const auto& item) { return item.status; })) {
        reply = core::Failed{remote::refused(*reply, "the reply has an item without a status")};
    }
}

// Opens the store and makes sure it could take this plant now (folder, file, table and its row
// with the room it needs), so that the service is not asked to register a plant this device
// cannot keep.
std::optional<remote::Failure> storeNotReady(const records::StoredRecord& record) {
    try {
        records::LocalStore store;
        store.checkInsert(record);
    } catch (const orm::Error& e) {
        return remote::storeFailure(e);
    } catch (const std::exception& e) {
        return remote::requestFailure(e.what());
    }
    return std::nullopt;
}

// How storing a confirmed plant ended: whether the plant is in the store now, and the store's
// words for what failed (saving it, or, once it is saved, showing the list).
struct Storing {
    bool saved = false;
    std::optional<std::string> problem;
};

// Stores the confirmed record, unless the store already holds it as one row (a second tap on
// Register, or a retry of a registration whose end was not seen), and shows the list as the
// store now has it.
Storing storeRecord(records::StoredRecord& record, toolkit::RowList& list) {
    Storing outcome;
    try {
        records::LocalStore store;
        // A row whose id a record cannot hold is not kept: that fails like any store error.
        store.storeOnce(record);
        outcome.saved = true;
        list.setItemSource(screens::registerItems(store.listShared()));
    } catch (const orm::Error& e) {
        outcome.problem = records::storeErrorDetail(e);
    } catch (const std::exception& e) {
        outcome.problem = e.what();
    }
    return outcome;
}

// The families a plant may be of, kept once for every form however many stay open below others.
std::shared_ptr<const toolkit::TextSource> choiceTexts() {
    static const auto texts = [] {
        std::vector<core::Text> all;
        all.reserve(res::ChoiceItemTexts.size());
        for (auto choice : res::ChoiceItemTexts) {
            all.emplace_back(std::string(choice));
        }
        return std::make_shared<const toolkit::KeptTexts>(std::move(all));
    }();
    return texts;
}

} // namespace

SubmitRecordScreen::SubmitRecordScreen() : toolkit::Page(), statusText() {
    loadMarkup(markup::SubmitRecordScreen);
    firstEntry = &child<toolkit::Entry>("keyEntry");
    secondEntry = &child<toolkit::Entry>("secondTextEntry");
    // The fields stop at the service's limits, as a phone's text fields do.
    firstEntry->setTextLimit(res::KeyTextLimit);
    secondEntry->setTextLimit(res::SecondTextLimit);
    choicePicker = &child<toolkit::Picker>("choicePicker");
    busyIndicator = &child<toolkit::BusyIndicator>("busyIndicator");
    busy = BusyState(*busyIndicator);
    firstButton = &child<toolkit::Button>("submitButton");
    secondButton = &child<toolkit::Button>("homeButton");
    recordList = &child<toolkit::RowList>("recordList");

    choicePicker->setItemSource(choiceTexts());

    firstButton->tapped.connect(this, &SubmitRecordScreen::onSubmitClicked);
    secondButton->tapped.connect(this, &SubmitRecordScreen::onNavigateClicked);
    recordList->rowSelected.connect(this, &SubmitRecordScreen::onRecordSelected);

    recordList->setRowMaker(toolkit::rowMaker<RecordRowCell>());

    records::LocalStore store;
    recordList->setItemSource(screens::registerItems(store.listShared()));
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
        co_await alertFailure(*failure);
        co_return;
    }

    // A second tap may send another registration before this one is answered: the indicator
    // runs until the last of them is.
    busy.show();

    // Note the order: tag, family, nickname.
    auto reply = co_await remote::query<records::SubmitReplyItem>(
        submitAddress(record.keyText, record.choiceText, record.secondText));
    const auto outcome = settle(std::move(reply), std::move(record));
    busy.stopIndicator();
    co_await showAlert(outcome.title, outcome.message, res::DismissText);
}

SubmitRecordScreen::Outcome
SubmitRecordScreen::settle(remote::Reply<records::SubmitReplyItem> reply,
                           records::StoredRecord record) {
    if (reply) {
        needStatuses(reply);
    }
    if (!reply) {
        return {res::ProblemTitleText, std::move(reply).error().words};
    }

    replyItems = std::move(reply->items);
    for (const auto& item : *replyItems) {
        statusText = *item.status;
    }
    // An empty list keeps the earlier status, but only this reply can confirm this plant.
    const bool accepted = !replyItems->empty() && statusText == res::AcceptedStatusValue;
    if (!accepted) {
        // The service's own words, when it gives them, say why after the generic text.
        const auto& why = replyItems->empty() ? core::Text() : replyItems->back().message;
        if (why && !why->empty()) {
            return {res::ProblemTitleText, std::string(res::SubmitRejectedText) + " " +
                                               res::isolated(remote::readableWords(*why))};
        }
        return {res::ProblemTitleText, std::string(res::SubmitRejectedText)};
    }
    const auto storing = storeRecord(record, *recordList);
    if (!storing.saved) {
        // The service has the plant now; the entries stay for a second try, which it accepts
        // again.
        return {res::ProblemTitleText,
                fmt::format(fmt::runtime(std::string_view(res::RegisteredNotSavedFormat)),
                            res::isolated(res::DatabaseFileName), res::isolated(*storing.problem))};
    }
    // Saved: the entries are done with, whatever happened to the list after; but an entry that
    // was changed while the service decided holds the next plant, which is kept.
    for (auto [entry, sent] :
         {std::pair{firstEntry, &record.keyText}, std::pair{secondEntry, &record.secondText}}) {
        if (entry->text() == *sent) {
            entry->setText("");
        }
    }
    if (storing.problem) {
        return {res::ProblemTitleText,
                fmt::format(fmt::runtime(std::string_view(res::SavedNotListedFormat)),
                            res::isolated(res::DatabaseFileName), res::isolated(*storing.problem))};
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
