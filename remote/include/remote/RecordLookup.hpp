#pragma once
// The first step of every record-based remote flow: find the stored record for a key in one
// scoped use of the store.
#include <records/StoredRecord.hpp>
#include <toolkit/Flow.hpp>

#include <exception>
#include <optional>

namespace remote {

struct FoundRecord {
    std::optional<records::StoredRecord> record; // none when no stored record has the key
    std::exception_ptr error;                    // the store failed
};

FoundRecord lookUpRecord(const toolkit::Text& key);

// The same step for a flow without a busy state of its own: when there is no record to ask with,
// it shows the one alert that ends the flow (the request error, or the missing record) and
// completes with none once that alert is dismissed.
toolkit::Wait<std::optional<records::StoredRecord>> recordForRequest(toolkit::Text key);

} // namespace remote
