#include "register_listing/RegisterSources.hpp"

#include <records/LocalStore.hpp>
#include <records/Register.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace screens {
namespace {

using records::RecordListing;

// The register's listing as it is now, for a view shown again; unreadable just now, an empty
// one, and the store's next operation says why.
std::shared_ptr<const RecordListing> listingNow() {
    try {
        records::LocalStore store;
        return store.listShared();
    } catch (const std::exception&) {
        return std::make_shared<const RecordListing>();
    }
}

// A covered view finds nothing: it holds no texts to search.
template <class Base> class FindsNothing : public Base {};
template <> class FindsNothing<toolkit::TextSource> : public toolkit::TextSource {
public:
    std::optional<std::size_t> seek(std::string_view, std::size_t, std::size_t) const override {
        return std::nullopt;
    }
};

// What every source of the register shares: the count and ids of its snapshot, and the newer
// snapshot it is told of. `Made` is the source itself, made again of a newer listing.
template <class Made, class Base> class RegisterSource : public Base {
public:
    using Value = decltype(std::declval<const Base&>().itemAt(0));
    using Shared = std::shared_ptr<const toolkit::Source<Value>>;
    explicit RegisterSource(std::shared_ptr<const RecordListing> listing)
        : listing_(std::move(listing)) {}
    std::size_t count() const override { return listing_->count(); }
    bool hasKeys() const override { return true; }
    bool holdsEveryKey() const override { return listing_->isWhole(); }
    // A position whose id is still being read names no plant yet.
    std::optional<std::int64_t> keyAt(std::size_t index) const override {
        if (index >= listing_->readyCount()) {
            return std::nullopt;
        }
        return listing_->idAt(index);
    }
    std::optional<std::size_t> indexOfKey(std::int64_t key) const override {
        if (key < std::numeric_limits<std::int32_t>::min() ||
            key > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        return listing_->indexOf(static_cast<std::int32_t>(key));
    }
    void onNewer(std::function<void()> tell) const override {
        watching_ = records::Register::ofLaunch().watch(std::move(tell));
    }
    // A whole listing newer than this one; one still being read is taken once it is whole.
    Shared newer(Shared self) const override {
        auto latest = records::Register::ofLaunch().latest();
        if (!latest || latest == listing_ || !latest->isWhole()) {
            return self;
        }
        return std::make_shared<Made>(std::move(latest));
    }
    // A view of the register under another page keeps the count it showed and no listing, so
    // that the pages a person leaves below keep nothing of the register however often it
    // changes. Shown again, it shows the register as it is then.
    Shared whileCovered(Shared) const override {
        return std::make_shared<Covered>(listing_->count());
    }

protected:
    std::shared_ptr<const RecordListing> listing_;

private:
    class Covered final : public FindsNothing<Base> {
    public:
        explicit Covered(std::size_t count) : count_(count) {}
        std::size_t count() const override { return count_; }
        Value itemAt(std::size_t) const override { return {}; }
        Shared onceShown(Shared) const override { return std::make_shared<Made>(listingNow()); }

    private:
        std::size_t count_;
    };
    mutable std::shared_ptr<const void> watching_;
};

class RecordItems final : public RegisterSource<RecordItems, toolkit::ItemSource> {
public:
    using RegisterSource::RegisterSource;
    toolkit::Item itemAt(std::size_t index) const override {
        // A row whose plant is still being read shows nothing and cannot be chosen.
        if (index >= listing_->readyCount()) {
            return {};
        }
        return toolkit::Item::sharing(records::Register::ofLaunch().recordAt(*listing_, index));
    }
};

class TagTexts final : public RegisterSource<TagTexts, toolkit::TextSource> {
public:
    using RegisterSource::RegisterSource;
    core::Text itemAt(std::size_t index) const override {
        return records::Register::ofLaunch().recordAt(*listing_, index)->keyText;
    }
    // Sought off the UI thread: a walk in id order for a prefix of many plants grows with the
    // register.
    bool seekLater(std::string_view prefix, std::size_t from,
                   std::function<void(std::optional<std::size_t>)> answer) const override {
        records::Register::ofLaunch().seekAround(listing_, std::string(prefix), from,
                                                 std::move(answer));
        return true;
    }
    // Asked of SQLite through the index of key texts; a row found that this listing does not
    // hold (written since it was read) is passed over, and so are positions whose ids are still
    // being read.
    std::optional<std::size_t> seek(std::string_view prefix, std::size_t from,
                                    std::size_t end) const override {
        end = std::min(end, listing_->readyCount());
        if (from >= end) {
            return std::nullopt;
        }
        std::int64_t fromId = listing_->idAt(from);
        const std::int64_t endId = end < listing_->readyCount()
                                       ? listing_->idAt(end)
                                       : std::int64_t{listing_->idAt(end - 1)} + 1;
        auto& plants = records::Register::ofLaunch();
        while (auto id = plants.firstIdStartingWith(prefix, fromId, endId)) {
            if (auto index = listing_->indexOf(*id)) {
                return index;
            }
            fromId = std::int64_t{*id} + 1;
        }
        return std::nullopt;
    }
};

} // namespace

std::shared_ptr<const toolkit::ItemSource>
registerItems(std::shared_ptr<const RecordListing> listing) {
    return std::make_shared<RecordItems>(std::move(listing));
}

std::shared_ptr<const toolkit::TextSource>
registerTags(std::shared_ptr<const RecordListing> listing) {
    return std::make_shared<TagTexts>(std::move(listing));
}

} // namespace screens
