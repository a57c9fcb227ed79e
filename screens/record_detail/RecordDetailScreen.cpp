/*
 * Shows one stored plant read-only, and both of its actions end on the registering screen through
 * the shared opening. The constructor copies the key, second text and choice into disabled
 * entries. Deleting asks for confirmation, removes the record from the local store, confirms with
 * an alert, then opens the registering screen.
 */
#include "record_detail/RecordDetailScreen.hpp"

#include "markup/Markup.hpp"
#include "submit_record/SubmitRecordScreen.hpp"

#include <records/LocalStore.hpp>
#include <resources/Resources.hpp>

namespace screens {

RecordDetailScreen::RecordDetailScreen(records::StoredRecord shown) : toolkit::Page() {
    loadMarkup(markup::RecordDetailScreen);
    keyEntry = &child<toolkit::Entry>("keyEntry");
    secondTextEntry = &child<toolkit::Entry>("secondTextEntry");
    choiceEntry = &child<toolkit::Entry>("choiceEntry");
    firstActionButton = &child<toolkit::Button>("deleteButton");
    secondActionButton = &child<toolkit::Button>("openButton");

    record = std::move(shown);

    firstActionButton->tapped.connect(this, &RecordDetailScreen::onDeleteClicked);
    secondActionButton->tapped.connect(this, &RecordDetailScreen::onOpenScreenClicked);

    // Titled after the plant it shows, as long as it has a tag.
    if (const auto tag = core::shown(record.keyText); !tag.empty()) {
        child<toolkit::Label>("titleLabel").setText(tag);
        setTitle(tag);
    }
    keyEntry->setText(core::shown(record.keyText));
    secondTextEntry->setText(core::shown(record.secondText));
    choiceEntry->setText(core::shown(record.choiceText));

    keyEntry->setEnabled(false);
    secondTextEntry->setEnabled(false);
    choiceEntry->setEnabled(false);
}

core::Flow RecordDetailScreen::onOpenScreenClicked(toolkit::View&, const toolkit::Tap&) {
    const auto make = [] { return std::make_unique<SubmitRecordScreen>(); };
    co_await opening.present(*this, make);
}

core::Flow RecordDetailScreen::onDeleteClicked(toolkit::View&, const toolkit::Tap&) {
    // A declined confirmation leaves the record and the screen untouched.
    const bool confirmed = co_await showDestroyAlert(res::DeleteTitleText, res::DeleteQuestionText,
                                                     res::DeleteAcceptText, res::DeleteCancelText);
    if (!confirmed) {
        co_return;
    }
    {
        // Closed by the scope, also when the delete throws.
        records::LocalStore store;
        store.deleteRecord(record);
    }
    co_await showAlert(res::DeleteTitleText, res::DeleteDoneText, res::DismissText);
    const auto make = [] { return std::make_unique<SubmitRecordScreen>(); };
    co_await opening.present(*this, make);
}

} // namespace screens
