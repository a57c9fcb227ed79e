#pragma once
// Plants and alerts as the flow tests meet them: a plant to store, storing plants in the
// application's sandbox, and the shared request-error alert's message.
#include <records/StoredRecord.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace support {

records::StoredRecord plant(core::Text key, core::Text nickname = "Gloria",
                            core::Text family = "Rosaceae");

// Stores the plants, in order, in one use of the store of the running application's sandbox;
// gives them back with the ids the store gave them.
std::vector<records::StoredRecord> storePlants(std::vector<records::StoredRecord> plants);

// Whether `message` is `format` with each numbered placeholder ({0}, {1}) filled by some
// non-empty text.
bool matchesFormat(std::string_view format, std::string_view message);

// Whether `message` is one of the request-error alert's messages, whatever kind of failure it
// tells of.
bool isRequestErrorMessage(std::string_view message);

// What the image view says a plant's picture shows.
std::string pictureOf(std::string_view key);

// The database file's folder in the running application's sandbox.
std::string databaseFolder();

} // namespace support
