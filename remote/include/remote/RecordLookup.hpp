#pragma once
// The first step of every request about a stored plant: find its record for a key in one scoped
// use of the store.
#include "remote/RemoteQuery.hpp"

#include <core/Property.hpp>
#include <records/StoredRecord.hpp>

namespace remote {

// The stored plant with the key; a MissingRecord failure when none has it, a Request failure
// when the store failed.
Outcome<records::StoredRecord> lookUpRecord(const core::Text& key);

} // namespace remote
