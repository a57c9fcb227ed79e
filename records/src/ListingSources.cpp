#include "records/ListingSources.hpp"

#include "records/RegisterReads.hpp"

#include <algorithm>
#include <cstdint>

namespace records {
namespace {

class RecordItems final : public toolkit::ItemSource {
public:
    explicit RecordItems(std::shared_ptr<const RecordListing> listing)
        : listing_(std::move(listing)) {}
    std::size_t count() const override { return listing_->count(); }
    toolkit::Item itemAt(std::size_t index) const override {
        return toolkit::Item::sharing(listing_->share(index));
    }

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
    // hold (written since it was read) is passed over.
    std::optional<std::size_t> seek(std::string_view prefix, std::size_t from,
                                    std::size_t end) const override {
        end = std::min(end, listing_->count());
        if (from >= end) {
            return std::nullopt;
        }
        std::int64_t fromId = listing_->idAt(from);
        const std::int64_t endId = end < listing_->count()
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

private:
    std::shared_ptr<const RecordListing> listing_;
};

} // namespace

std::shared_ptr<const toolkit::ItemSource>
recordItems(std::shared_ptr<const RecordListing> listing) {
    return std::make_shared<RecordItems>(std::move(listing));
}

std::shared_ptr<const toolkit::TextSource> keyTexts(std::shared_ptr<const RecordListing> listing) {
    return std::make_shared<KeyTexts>(std::move(listing));
}

} // namespace records
