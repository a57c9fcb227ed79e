#include "requests/ScreenRequests.hpp"

#include <resources/Resources.hpp>
#include <toolkit/Alerts.hpp>

namespace screens {

BusyState::BusyState(toolkit::BusyIndicator& indicator, toolkit::Button* button)
    : indicator_(&indicator), button_(button) {}

remote::Turn::Ticket BusyState::show() {
    if (indicator_) {
        indicator_->setBusy(true);
    }
    if (button_) {
        button_->setEnabled(false);
    }
    return owners_.next();
}

void BusyState::stopIndicator(remote::Turn::Ticket owner) const {
    if (indicator_ && owners_.isNow(owner)) {
        indicator_->setBusy(false);
    }
}

void BusyState::enableButton(remote::Turn::Ticket owner) const {
    if (button_ && owners_.isNow(owner)) {
        button_->setEnabled(true);
    }
}

core::Wait<void> alertFailure(const remote::Failure& failure) {
    return toolkit::alert(res::ProblemTitleText, failure.words, res::DismissText);
}

core::Task<std::optional<remote::Picture>> askForPicture(core::Text key, const remote::Turn& turn,
                                                         remote::Turn::Ticket asked) {
    auto reply = co_await askShowing<records::ImageLookupItem>(
        remote::pictureRequest(std::move(key)).askedIn(turn, asked));
    if (!reply) {
        co_return std::nullopt;
    }
    co_return remote::pictureOf(reply->record, std::move(reply->items));
}

} // namespace screens
