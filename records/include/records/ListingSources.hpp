#pragma once
// The shared listing as views read it: each record one item of a list, or its key text one item
// of a picker. The views hold the listing itself, never a copy of it.
#include "records/RecordListing.hpp"

#include <toolkit/Item.hpp>

#include <memory>

namespace records {

std::shared_ptr<const toolkit::ItemSource>
recordItems(std::shared_ptr<const RecordListing> listing);
std::shared_ptr<const toolkit::TextSource> keyTexts(std::shared_ptr<const RecordListing> listing);

} // namespace records
