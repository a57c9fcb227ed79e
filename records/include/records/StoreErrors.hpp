#pragma once
// A failure of the on-device store as a person may read it.
#include <orm/Error.hpp>

#include <string>

namespace records {

// The failure's own words with every path of the store's folder cut down to its last name: the
// database file is named by its file name, and no folder's path is shown (it tells a person
// nothing and says where the device keeps its data).
std::string storeErrorDetail(const orm::Error& error);

} // namespace records
