#pragma once
// The register's listing as views read it: each plant one item of a list, or its tag one item of
// a picker, named by its id. A view holds one snapshot of the register until its source tells it
// of a newer one (the whole listing in the place of one still being read), then takes that one,
// its choice kept on the plant chosen. Under another page a view keeps nothing of the register.
#include <records/RecordListing.hpp>
#include <toolkit/Item.hpp>

#include <memory>

namespace screens {

std::shared_ptr<const toolkit::ItemSource>
registerItems(std::shared_ptr<const records::RecordListing> listing);
std::shared_ptr<const toolkit::TextSource>
registerTags(std::shared_ptr<const records::RecordListing> listing);

} // namespace screens
