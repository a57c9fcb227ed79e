/*
 * Looks up one stored plant record in the local store, by key text or by numeric id, and returns
 * it as an Outcome. Both overloads pass a finder to lookUp, which opens a store for that call
 * only.
 */
#include "remote/RecordLookup.hpp"

#include <records/LocalStore.hpp>
#include <resources/Resources.hpp>

namespace remote {

namespace {
// Store errors become a database failure, other exceptions a request failure, and no record a
// MissingRecord failure. The store is closed when the try block ends, before the record is moved
// out.
template <class Find> Outcome<records::StoredRecord> lookUp(Find find) {
    std::optional<records::StoredRecord> found;
    try {
        records::LocalStore store;
        found = find(store);
    } catch (const orm::Error& e) {
        return core::Failed{storeFailure(e)};
    } catch (const std::exception& e) {
        return core::Failed{requestFailure(e.what())};
    }
    if (!found) {
        return core::Failed{
            Failure{Failure::Kind::MissingRecord, std::string(res::RecordMissingText)}};
    }
    return std::move(*found);
}
} // namespace

Outcome<records::StoredRecord> lookUpRecord(const core::Text& key) {
    return lookUp([&](records::LocalStore& store) { return store.findRecord(key); });
}

Outcome<records::StoredRecord> lookUpRecord(std::int32_t id) {
    return lookUp([&](records::LocalStore& store) { return store.recordOf(id); });
}

} // namespace remote
