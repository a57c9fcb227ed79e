#pragma once
#include "register_listing/RegisterOpening.hpp"

#include <records/StoredRecord.hpp>
#include <toolkit/Page.hpp>

namespace screens {

// One stored plant, read-only, with two ways on: back to registering, or removing it first.
class RecordDetailScreen : public toolkit::Page {
public:
    explicit RecordDetailScreen(records::StoredRecord shown);

    core::Flow onOpenScreenClicked(toolkit::View& sender, const toolkit::Tap& args);
    // Store failures are left to the application's handler of unhandled errors.
    core::Flow onDeleteClicked(toolkit::View& sender, const toolkit::Tap& args);

    const records::StoredRecord& shownRecord() const { return record; }

private:
    records::StoredRecord record;
    toolkit::Entry* keyEntry = nullptr;
    toolkit::Entry* secondTextEntry = nullptr;
    toolkit::Entry* choiceEntry = nullptr;
    toolkit::Button* firstActionButton = nullptr;
    toolkit::Button* secondActionButton = nullptr;
    // One registering screen at a time, from the button or after a removal.
    RegisterOpening opening;
};

} // namespace screens
