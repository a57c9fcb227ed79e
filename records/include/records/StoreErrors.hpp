#pragma once
// A failure of the on-device store as a person may read it.
#include <orm/Error.hpp>

#include <exception>
#include <string>

namespace records {

// The failure's own words with every path of the store's folder cut down to its last name: the
// database file is named by its file name, and no folder's path is shown (it tells a person
// nothing and says where the device keeps its data).
std::string storeErrorDetail(const orm::Error& error);
// The same for any error that left a use of the store; other errors keep their message.
std::string storeErrorDetail(const std::exception_ptr& error);

} // namespace records
