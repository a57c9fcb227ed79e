#pragma once
// A request about a stored plant, as the care advice and shopping screens ask it: the plant's
// record is looked up by its key, and the address starts with a head, the key, the plant's
// family and the fixed request constant, followed by any further links with their values.
#include "remote/RecordLookup.hpp"
#include "remote/RemoteQuery.hpp"

#include <core/Flow.hpp>
#include <records/ReplyItems.hpp>
#include <records/StoredRecord.hpp>
#include <toolkit/Views.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace remote {

// Counts the changes of what a reply is for. A reply asked in an earlier turn is out of date.
class Turn {
public:
    using Ticket = std::uint64_t;
    // The turn a reply asked now belongs to.
    Ticket now() const { return count_; }
    // A new load starts: whatever was asked before it is out of date.
    Ticket next() { return ++count_; }
    // What earlier replies were asked for has changed.
    void pass() { ++count_; }
    bool isNow(Ticket asked) const { return asked == count_; }

private:
    Ticket count_ = 0;
};

// The busy indicator of a screen, and the button that is off while it runs, as the screen's
// loads share them: the newest load to show them owns them, so that an older load ending (stale
// or not) does not switch them back while a newer one is still out.
class BusyState {
public:
    BusyState() = default;
    explicit BusyState(toolkit::BusyIndicator& indicator, toolkit::Button* button = nullptr);

    // Indicator on, button off; the caller owns them until a newer load shows them.
    Turn::Ticket show();
    // Each only while `owner` is still the newest load to have shown them.
    void stopIndicator(Turn::Ticket owner) const;
    void enableButton(Turn::Ticket owner) const;

private:
    toolkit::BusyIndicator* indicator_ = nullptr;
    toolkit::Button* button_ = nullptr;
    Turn owners_;
};

class RecordRequest {
public:
    RecordRequest(std::string_view head, core::Text key);

    // Adds a fixed link and the value after it.
    RecordRequest& then(std::string_view link, core::Text value);
    // While the service is asked the screen's busy state shows (see BusyState).
    RecordRequest& showingBusy(BusyState& busy);
    // The reply counts only while `turn` is still at `asked`: a reply to choices no longer on
    // screen is dropped whatever it carries, without an alert. May be given more than once.
    RecordRequest& askedIn(const Turn& turn, Turn::Ticket asked);
    // The reply is refused when an item lacks its first field (it becomes a picker item).
    RecordRequest& needingFirstFields();

    const core::Text& key() const { return key_; }
    std::vector<AddressPart> addressFor(const records::StoredRecord& record) const;

    void showBusy();
    void stopIndicator() const;
    void enableButton() const;
    bool isCurrent() const;
    bool needsFirstFields() const { return needsFirstFields_; }

private:
    std::string_view head_;
    core::Text key_;
    std::vector<AddressPart> links_;
    BusyState* busy_ = nullptr;
    Turn::Ticket busyOwner_ = 0;
    std::vector<std::pair<const Turn*, Turn::Ticket>> askedIn_;
    bool needsFirstFields_ = false;
};

template <class Item> struct RecordReply {
    records::StoredRecord record;
    std::vector<Item> items;
};

namespace detail {
// Refuses a reply that has an item without its first field.
template <class Item> void needFirstFields(Reply<Item>& reply) {
    const auto& first = Item::properties()[0];
    for (const auto& item : reply.items) {
        if (!first.get(item)) {
            reply.refuse("a reply item has no '" + std::string(first.name) + "'");
            return;
        }
    }
}
} // namespace detail

// Finds the plant's record, asks the service with the busy state shown, and ends every failure
// in its one alert: the missing plant, the request error (the button comes back only once it is
// read) or the empty reply. A reply to choices no longer on screen is dropped whatever it
// carries: no alert, and the busy state is left to a newer load. Gives the record and the
// reply's items, or none once the alert that ended the request is dismissed.
template <class Item>
core::Task<std::optional<RecordReply<Item>>> askAboutRecord(RecordRequest request) {
    auto record = co_await recordForRequest(request.key());
    if (!record) {
        co_return std::nullopt;
    }
    request.showBusy();
    // A reply to choices no longer on screen is not even read.
    std::function<bool()> wanted = [&request] { return request.isCurrent(); };
    auto reply = co_await query<Item>(request.addressFor(*record), std::move(wanted));
    if (!request.isCurrent()) {
        request.stopIndicator();
        request.enableButton();
        co_return std::nullopt;
    }
    if (!reply.error && request.needsFirstFields()) {
        detail::needFirstFields(reply);
    }
    request.stopIndicator();
    if (reply.error) {
        co_await alertRequestError(reply.error);
        request.enableButton();
        co_return std::nullopt;
    }
    request.enableButton();
    if (reply.empty) {
        co_await alertEmptyReply();
        co_return std::nullopt;
    }
    co_return RecordReply<Item>{std::move(*record), std::move(reply.items)};
}

// A plant's picture as its lookup found it: the reply's items, the picture's name (the last
// item's first field; the empty text when the reply has none, never another plant's name), the
// address the image view loads it from and what it shows in words (the plant it was looked up
// for), given to the image view with the address.
struct Picture {
    std::vector<records::ImageLookupItem> items;
    std::string name;
    std::string address;
    std::string description;
};

// Looks the picture of the plant with this key up, as a request about that plant without a busy
// state, whose reply counts only while `turn` is at `asked`; none once the alert that ended the
// lookup is dismissed, or when the reply came too late.
core::Task<std::optional<Picture>> askForPicture(core::Text key, const Turn& turn,
                                                 Turn::Ticket asked);

} // namespace remote
