#pragma once
// Plants and alerts as the flow tests meet them: a plant to store, storing plants in the
// application's sandbox, and the shared request-error alert's message.
#include <records/StoredRecord.hpp>

#include <string_view>
#include <vector>

namespace support {

records::StoredRecord plant(toolkit::Text key, toolkit::Text nickname = "Gloria",
                            toolkit::Text family = "Rosaceae");

// Stores the plants, in order, in one use of the store of the running application's sandbox;
// gives them back with the ids the store gave them.
std::vector<records::StoredRecord> storePlants(std::vector<records::StoredRecord> plants);

// Whether `message` is the request-error alert's message for some non-empty error text.
bool isRequestErrorMessage(std::string_view message);

} // namespace support
