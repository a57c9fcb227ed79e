#pragma once
// The first step of every record-based remote flow: find the stored record for a key in one
// scoped use of the store.
#include <records/LocalStore.hpp>

#include <exception>
#include <optional>

namespace remote {

struct FoundRecord {
    std::optional<records::StoredRecord> record; // none when no stored record has the key
    std::exception_ptr error;                    // the store failed
};

inline FoundRecord lookUpRecord(const toolkit::Text& key) {
    FoundRecord found;
    try {
        records::LocalStore store;
        found.record = store.findRecord(key);
        store.close();
    } catch (...) {
        found.error = std::current_exception();
    }
    return found;
}

} // namespace remote
