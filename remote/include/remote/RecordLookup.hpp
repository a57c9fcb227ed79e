#pragma once
// The first step of every request about a stored plant: find its record for a key in one scoped
// use of the store.
#include "remote/RemoteQuery.hpp"

#include <core/Property.hpp>
#include <records/StoredRecord.hpp>

#include <cstdint>

namespace remote {

// The stored plant with the key; a MissingRecord failure when none has it, a Request failure
// when the store failed.
Outcome<records::StoredRecord> lookUpRecord(const core::Text& key);
// The stored plant of `id`, the one a person chose; a MissingRecord failure when it is gone.
Outcome<records::StoredRecord> lookUpRecord(std::int32_t id);

} // namespace remote
