#include "records/ListingSources.hpp"

#include "records/LocalStore.hpp"
#include "records/RegisterReads.hpp"

#include <algorithm>
#include <cstdint>

namespace records {
namespace {

// The register's listing as it is now, for a view shown again; unreadable just now, an empty
// one, and the store's next operation says why.
std::shared_ptr<const RecordListing> listingNow() {
    try {
        LocalStore store;
        return store.listShared();
    } catch (const std::exception&) {
        return std::make_shared<const RecordListing>();
    }
}

class RecordItems final : public toolkit::ItemSource {
public:
    explicit RecordItems(std::shared_ptr<const RecordListing> listing)
        : listing_(std::move(listing)) {}
    std::size_t count() const override { return listing_->count(); }
    toolkit::Item itemAt(std::size_t index) const override {
        // A row whose record is still being read shows nothing and cannot be chosen.
        if (index >= listing_->readyCount()) {
            return {};
        }
        return toolkit::Item::sharing(listing_->share(index));
    }
    std::shared_ptr<const toolkit::ItemSource>
        whileCovered(std::shared_ptr<const toolkit::ItemSource>) const override;

private:
    std::shared_ptr<const RecordListing> listing_;
};

class KeyTexts final : public toolkit::TextSource {
public:
    explicit KeyTexts(std::shared_ptr<const RecordListing> listing)
        : listing_(std::move(listing)) {}
    std::size_t count() const override { return listing_->count(); }
    core::Text itemAt(std::size_t index) const override { return listing_->share(index)->keyText; }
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
        while (auto id = firstIdStartingWith(prefix, fromId, endId)) {
            if (auto index = listing_->indexOf(*id)) {
                return index;
            }
            fromId = std::int64_t{*id} + 1;
        }
        return std::nullopt;
    }

    std::shared_ptr<const toolkit::Source<core::Text>>
        whileCovered(std::shared_ptr<const toolkit::Source<core::Text>>) const override;

private:
    std::shared_ptr<const RecordListing> listing_;
};

// A view of the register under another page keeps the count it showed and no listing, so that
// the pages a person leaves below keep nothing of the register however often it changes. Shown
// again, it shows the register as it is then.
class CoveredRecordItems final : public toolkit::ItemSource {
public:
    explicit CoveredRecordItems(std::size_t count) : count_(count) {}
    std::size_t count() const override { return count_; }
    toolkit::Item itemAt(std::size_t) const override { return {}; }
    std::shared_ptr<const toolkit::ItemSource>
    onceShown(std::shared_ptr<const toolkit::ItemSource>) const override {
        return recordItems(listingNow());
    }

private:
    std::size_t count_;
};

class CoveredKeyTexts final : public toolkit::TextSource {
public:
    explicit CoveredKeyTexts(std::size_t count) : count_(count) {}
    std::size_t count() const override { return count_; }
    core::Text itemAt(std::size_t) const override { return {}; }
    std::optional<std::size_t> seek(std::string_view, std::size_t, std::size_t) const override {
        return std::nullopt;
    }
    std::shared_ptr<const toolkit::Source<core::Text>>
    onceShown(std::shared_ptr<const toolkit::Source<core::Text>>) const override {
        return keyTexts(listingNow());
    }

private:
    std::size_t count_;
};

std::shared_ptr<const toolkit::ItemSource>
RecordItems::whileCovered(std::shared_ptr<const toolkit::ItemSource>) const {
    return std::make_shared<CoveredRecordItems>(listing_->count());
}

std::shared_ptr<const toolkit::Source<core::Text>>
KeyTexts::whileCovered(std::shared_ptr<const toolkit::Source<core::Text>>) const {
    return std::make_shared<CoveredKeyTexts>(listing_->count());
}

} // namespace

std::shared_ptr<const toolkit::ItemSource>
recordItems(std::shared_ptr<const RecordListing> listing) {
    return std::make_shared<RecordItems>(std::move(listing));
}

std::shared_ptr<const toolkit::TextSource> keyTexts(std::shared_ptr<const RecordListing> listing) {
    return std::make_shared<KeyTexts>(std::move(listing));
}

} // namespace records
