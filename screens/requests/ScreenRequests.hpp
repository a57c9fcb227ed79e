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
// loads share them: the newest load to show them owns them, so that an older load ending (stale
// or not) does not switch them back while a newer one is still out.
class BusyState {
public:
    BusyState() = default;
    explicit BusyState(toolkit::BusyIndicator& indicator, toolkit::Button* button = nullptr);

    // Indicator on, button off; the caller owns them until a newer load shows them.
    remote::Turn::Ticket show();
    // Each only while `owner` is still the newest load to have shown them.
    void stopIndicator(remote::Turn::Ticket owner) const;
    void enableButton(remote::Turn::Ticket owner) const;

private:
    toolkit::BusyIndicator* indicator_ = nullptr;
    toolkit::Button* button_ = nullptr;
    remote::Turn owners_;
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
// request ends without a word and leaves the busy state to a newer load. Gives the record and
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
    const auto owner = busy ? busy->show() : remote::Turn::Ticket{};
    auto reply = co_await remote::askAbout<Item>(request, record.value());
    if (busy) {
        busy->stopIndicator(owner);
    }
    if (!reply) {
        const auto& failure = reply.error();
        // The button comes back only once a request error is read, before the empty reply's
        // alert; a superseded request leaves it to the newer load.
        if (failure.kind == Kind::Request) {
            co_await alertFailure(failure);
        }
        if (busy) {
            busy->enableButton(owner);
        }
        if (failure.kind == Kind::EmptyReply) {
            co_await alertFailure(failure);
        }
        co_return std::nullopt;
    }
    if (busy) {
        busy->enableButton(owner);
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
