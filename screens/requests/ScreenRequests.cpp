/*
 * Counts the loads that share a screen's busy indicator and button, so each comes back only when
 * no load still needs it, and turns a failed request into its problem alert. Both picture lookups
 * build a request about one plant, tied to a turn and its ticket, and go through one helper that
 * asks without a busy state and makes the record and the reply's items into a picture.
 */
#include "requests/ScreenRequests.hpp"

#include <resources/Resources.hpp>
#include <toolkit/Alerts.hpp>

namespace screens {

BusyState::BusyState(toolkit::BusyIndicator& indicator, toolkit::Button* button)
    : indicator_(&indicator), button_(button) {}

void BusyState::show() {
    // Two loads out make showing_ 2, so the first stopIndicator leaves the indicator on and only
    // the second turns it off.
    ++showing_;
    if (indicator_) {
        indicator_->setBusy(true);
    }
    if (button_) {
        ++buttonOff_;
        button_->setEnabled(false);
    }
}

void BusyState::stopIndicator() {
    if (--showing_ == 0 && indicator_) {
        indicator_->setBusy(false);
    }
}

void BusyState::enableButton() {
    // The button is tested before the count falls, so a state without a button never counts down.
    if (button_ && --buttonOff_ == 0) {
        button_->setEnabled(true);
    }
}

core::Wait<void> alertFailure(const remote::Failure& failure) {
    return toolkit::alert(res::ProblemTitleText, failure.words, res::DismissText);
}

namespace {
core::Task<std::optional<remote::Picture>> askPicture(remote::RecordRequest request) {
    auto reply = co_await askShowing<records::ImageLookupItem>(std::move(request));
    if (!reply) {
        co_return std::nullopt;
    }
    co_return remote::pictureOf(reply->record, std::move(reply->items));
}
} // namespace

core::Task<std::optional<remote::Picture>> askForPicture(core::Text key, const remote::Turn& turn,
                                                         remote::Turn::Ticket asked) {
    co_return co_await askPicture(remote::pictureRequest(std::move(key)).askedIn(turn, asked));
}

core::Task<std::optional<remote::Picture>> askForPicture(std::int32_t id, const remote::Turn& turn,
                                                         remote::Turn::Ticket asked) {
    co_return co_await askPicture(remote::pictureRequest(id).askedIn(turn, asked));
}

} // namespace screens
