#pragma once
// The first step of every request about a stored plant: find its record for a key in one scoped
// use of the store.
#include <core/Flow.hpp>
#include <records/StoredRecord.hpp>

#include <exception>
#include <optional>

namespace remote {

struct FoundRecord {
    std::optional<records::StoredRecord> record; // none when no stored record has the key
    std::exception_ptr error;                    // the store failed
};

FoundRecord lookUpRecord(const core::Text& key);

// The same step inside a flow: when there is no record to ask with, it shows the one alert that
// ends the flow (the request error, or the missing record) and gives none once it is dismissed.
core::Task<std::optional<records::StoredRecord>> recordForRequest(core::Text key);

} // namespace remote
