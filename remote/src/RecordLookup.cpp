#include "remote/RecordLookup.hpp"

#include <records/LocalStore.hpp>
#include <resources/Resources.hpp>

namespace remote {

Outcome<records::StoredRecord> lookUpRecord(const core::Text& key) {
    std::optional<records::StoredRecord> found;
    try {
        records::LocalStore store;
        found = store.findRecord(key);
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

} // namespace remote
