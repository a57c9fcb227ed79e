#include "records/ListingSources.hpp"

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
    core::Text itemAt(std::size_t index) const override { return listing_->at(index).keyText; }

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
