#pragma once
#include "requests/RecordPicture.hpp"
#include "requests/ScreenRequests.hpp"
#include <cstdint>

#include <core/Flow.hpp>
#include <records/ReplyItems.hpp>
#include <remote/RecordRequest.hpp>
#include <toolkit/Page.hpp>

#include <optional>
#include <vector>

namespace screens {

// Asks the plant service for care advice: a stored plant, a task and a month make one query,
// and each piece of advice becomes one entry of the result picker. Choosing the plant also
// shows its picture.
class RecordQueryScreen : public toolkit::Page {
public:
    RecordQueryScreen();

    void fillRecordPicker();

    void onRecordChanged(toolkit::View& sender, const toolkit::Choice& args);
    void onChoiceChanged(toolkit::View& sender, const toolkit::Choice& args);
    core::Flow onQueryClicked(toolkit::View& sender, const toolkit::Tap& args);
    void onNavigateClicked(toolkit::View& sender, const toolkit::Tap& args);

    RecordPicture& recordPicture() { return picture; }
    core::Flow runQuery(std::int32_t plant, core::Text firstChoice, core::Text secondChoice);

private:
    std::optional<std::vector<records::QueryResultItem>> queryResultItems;
    toolkit::Image* recordImage = nullptr;
    toolkit::Picker* recordPicker = nullptr;
    toolkit::Picker* firstChoicePicker = nullptr;
    toolkit::Picker* secondChoicePicker = nullptr;
    toolkit::Button* firstButton = nullptr;
    toolkit::Button* secondButton = nullptr;
    toolkit::BusyIndicator* busyIndicator = nullptr;
    toolkit::Picker* resultPicker = nullptr;

    // A turn passes on every change of an input, so that a late reply can tell whether the
    // choices it was asked for are still the ones on screen.
    remote::Turn recordTurn;
    remote::Turn choiceTurn;
    BusyState busy;
    RecordPicture picture;
};

} // namespace screens
