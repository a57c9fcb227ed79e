#pragma once
// What a screen shows while it asks the plant service about a stored plant, and after: its busy
// indicator and the button that is off meanwhile, and the one alert that ends a failed request.
#include <core/Flow.hpp>
#include <records/StoredRecord.hpp>
#include <remote/RecordLookup.hpp>
#include <remote/RecordRequest.hpp>
#include <toolkit/Views.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace screens {

// The busy indicator of a screen, and the button that is off while it runs, as the screen's
// loads share them: they show while any load is out, so that a load ending (used, stale or
// failed) does not switch them back while another one still runs.
class BusyState {
public:
    BusyState() = default;
    explicit BusyState(toolkit::BusyIndicator& indicator, toolkit::Button* button = nullptr);

    // A load starts: indicator on, button off. It calls each of the two below once (the button's
    // only when the state has one).
    void show();
    // The load no longer needs the indicator, or the button off; each comes back once no other
    // load needs it.
    void stopIndicator();
    void enableButton();

private:
    toolkit::BusyIndicator* indicator_ = nullptr;
    toolkit::Button* button_ = nullptr;
    int showing_ = 0;   // loads that still need the indicator
    int buttonOff_ = 0; // loads that still need the button off
};

// The problem alert that ends a failed request; waits until it is dismissed.
core::Wait<void> alertFailure(const remote::Failure& failure);

template <class Item> struct RecordReply {
    records::StoredRecord record;
    std::vector<Item> items;
};

// Finds the plant's record, asks the service with the busy state shown (when given), and ends
// every failure in its one alert: the missing plant or the failed store (no busy state), the
// request error (the button comes back only once it is read) or the empty reply. A superseded
// request ends without a word. Gives the record and
// the reply's items, or none once the alert that ended the request is dismissed.
template <class Item>
core::Task<std::optional<RecordReply<Item>>> askShowing(remote::RecordRequest request,
                                                        BusyState* busy = nullptr) {
    using Kind = remote::Failure::Kind;
    auto record = request.plant() ? remote::lookUpRecord(*request.plant())
                                  : remote::lookUpRecord(request.key());
    if (!record) {
        co_await alertFailure(record.error());
        co_return std::nullopt;
    }
    if (busy) {
        busy->show();
    }
    auto reply = co_await remote::askAbout<Item>(request, record.value());
    if (busy) {
        busy->stopIndicator();
    }
    if (!reply) {
        const auto& failure = reply.error();
        // The button comes back only once a request error is read, before the empty reply's
        // alert.
        if (failure.kind == Kind::Request) {
            co_await alertFailure(failure);
        }
        if (busy) {
            busy->enableButton();
        }
        if (failure.kind == Kind::EmptyReply) {
            co_await alertFailure(failure);
        }
        co_return std::nullopt;
    }
    if (busy) {
        busy->enableButton();
    }
    co_return RecordReply<Item>{std::move(record).value(), std::move(reply).value()};
}

// Looks the picture of the plant with this key up, as a request about that plant without a busy
// state, whose reply counts only while `turn` is at `asked`; none once the alert that ended the
// lookup is dismissed, or when the reply came too late.
core::Task<std::optional<remote::Picture>> askForPicture(core::Text key, const remote::Turn& turn,
                                                         remote::Turn::Ticket asked);
// The same for the plant of `id`, the one a person chose.
core::Task<std::optional<remote::Picture>> askForPicture(std::int32_t id, const remote::Turn& turn,
                                                         remote::Turn::Ticket asked);

} // namespace screens
