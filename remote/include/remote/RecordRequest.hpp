#pragma once
// A request about a stored plant, as the care advice and shopping screens ask it: the plant's
// record is looked up by its id (or key), and the address starts with a head, its key, the plant's
// family and the fixed request constant, followed by any further links with their values. It
// asks and answers; what the screen shows meanwhile and after is the screen's.
#include "remote/RecordLookup.hpp"
#include "remote/RemoteQuery.hpp"

#include <core/CancelSignal.hpp>
#include <core/Flow.hpp>
#include <records/ReplyItems.hpp>
#include <records/StoredRecord.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace remote {

// Counts the changes of what a reply is for. A reply asked in an earlier turn is out of date,
// and the transfers asked in a turn are cancelled when it passes.
class Turn {
public:
    using Ticket = std::uint64_t;
    // The turn a reply asked now belongs to.
    Ticket now() const { return count_; }
    // A new load starts: whatever was asked before it is out of date.
    Ticket next() {
        pass();
        return count_;
    }
    // What earlier replies were asked for has changed.
    void pass() {
        ++count_;
        std::exchange(passing_, core::CancelSignal()).raise();
    }
    bool isNow(Ticket asked) const { return asked == count_; }
    // Raised when the turn `asked` passes (at once when it has).
    core::CancelSignal passing(Ticket asked) const;

private:
    Ticket count_ = 0;
    core::CancelSignal passing_;
};

class RecordRequest {
public:
    RecordRequest(std::string_view head, core::Text key);
    // About the plant of `id`, the one a person chose, whatever its key now.
    RecordRequest(std::string_view head, std::int32_t id);

    // Adds a fixed link and the value after it.
    RecordRequest& then(std::string_view link, core::Text value);
    // The reply counts only while `turn` is still at `asked`: a reply to choices no longer on
    // screen is dropped whatever it carries, without an alert. May be given more than once.
    RecordRequest& askedIn(const Turn& turn, Turn::Ticket asked);
    // The reply is refused when an item lacks its first field (it becomes a picker item).
    RecordRequest& needingFirstFields();

    const core::Text& key() const { return key_; }
    const std::optional<std::int32_t>& plant() const { return plant_; }
    std::vector<AddressPart> addressFor(const records::StoredRecord& record) const;

    // Whether every turn it was asked in is still now.
    bool isCurrent() const;
    bool needsFirstFields() const { return needsFirstFields_; }
    // Raised when a turn it was asked in passes.
    const core::CancelSignal& superseded() const { return superseded_; }

private:
    std::string_view head_;
    core::Text key_;
    std::optional<std::int32_t> plant_;
    std::vector<AddressPart> links_;
    std::vector<std::pair<const Turn*, Turn::Ticket>> askedIn_;
    core::CancelSignal superseded_;
    bool needsFirstFields_ = false;
};

namespace detail {
// Why a reply cannot be used when an item lacks its first field; none when every item has it.
template <class Item> std::optional<std::string> missingFirstField(const std::vector<Item>& items) {
    const auto& first = Item::properties()[0];
    for (const auto& item : items) {
        if (!first.get(item)) {
            return "a reply item has no '" + std::string(first.name) + "'";
        }
    }
    return std::nullopt;
}
} // namespace detail

// Asks the service about `record`, the stored plant the request's key found. A reply to choices
// no longer on screen is superseded whatever it carries: its transfer is cancelled as the
// choices change, and what came of it is not read.
template <class Item>
core::Task<Outcome<std::vector<Item>>> askAbout(const RecordRequest& request,
                                                const records::StoredRecord& record) {
    // Made outside the co_await: a lambda made inside one trips the compiler.
    const std::function<bool()> wanted = [&request] { return request.isCurrent(); };
    auto reply = co_await query<Item>(request.addressFor(record), wanted, request.superseded());
    if (!request.isCurrent()) {
        co_return core::Failed{Failure{Failure::Kind::Superseded, {}}};
    }
    if (!reply) {
        co_return core::Failed{std::move(reply).error()};
    }
    if (request.needsFirstFields()) {
        if (auto why = detail::missingFirstField(reply->items)) {
            co_return core::Failed{refused(reply.value(), *why)};
        }
    }
    co_return std::move(reply->items);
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

// The picture of `record` from the items of its lookup. Throws MissingValueError when the
// record has no family.
Picture pictureOf(const records::StoredRecord& record, std::vector<records::ImageLookupItem> items);

// The request that looks a plant's picture up.
RecordRequest pictureRequest(core::Text key);
RecordRequest pictureRequest(std::int32_t id);

} // namespace remote
