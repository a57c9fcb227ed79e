#pragma once
#include "requests/ScreenRequests.hpp"

#include <records/ReplyItems.hpp>
#include <records/StoredRecord.hpp>
#include <remote/RemoteQuery.hpp>
#include <toolkit/Page.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace screens {

// Registers a plant: the service must confirm the three values before they are stored; the
// stored plants are listed below the form and open read-only when selected.
class SubmitRecordScreen : public toolkit::Page {
public:
    SubmitRecordScreen();

    core::Flow onSubmitClicked(toolkit::View& sender, const toolkit::Tap& args);
    void onNavigateClicked(toolkit::View& sender, const toolkit::Tap& args);
    void onRecordSelected(toolkit::View& sender, const toolkit::RowSelection& args);

    // The status of the last reply that had items; kept across submissions.
    const std::string& lastStatus() const { return statusText; }
    // The last decoded reply; none until the first one.
    const std::optional<std::vector<records::SubmitReplyItem>>& lastReply() const {
        return replyItems;
    }

private:
    // How a submission ended: the one alert that closes it.
    struct Outcome {
        std::string_view title;
        std::string message;
    };
    // Applies the service's reply without waiting: keeps its status, stores a confirmed plant and
    // empties the entries that still hold what was sent, and says which alert closes the
    // submission.
    Outcome settle(remote::Reply<records::SubmitReplyItem> reply, records::StoredRecord record);

    std::string statusText;
    std::optional<std::vector<records::SubmitReplyItem>> replyItems;
    toolkit::Entry* firstEntry = nullptr;
    toolkit::Entry* secondEntry = nullptr;
    toolkit::Picker* choicePicker = nullptr;
    toolkit::BusyIndicator* busyIndicator = nullptr;
    toolkit::Button* firstButton = nullptr;
    toolkit::Button* secondButton = nullptr;
    toolkit::RowList* recordList = nullptr;
    // On while any registration is out; the button stays on, for the next plant.
    BusyState busy;
};

} // namespace screens
