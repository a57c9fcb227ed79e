#include "remote/RecordLookup.hpp"

#include "remote/RemoteQuery.hpp"

#include <records/LocalStore.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Alerts.hpp>

namespace remote {

FoundRecord lookUpRecord(const core::Text& key) {
    FoundRecord found;
    try {
        records::LocalStore store;
        found.record = store.findRecord(key);
    } catch (...) {
        found.error = std::current_exception();
    }
    return found;
}

core::Task<std::optional<records::StoredRecord>> recordForRequest(core::Text key) {
    auto found = lookUpRecord(key);
    if (found.error) {
        co_await alertRequestError(found.error);
    } else if (!found.record) {
        co_await toolkit::alert(res::ProblemTitleText, res::RecordMissingText, res::DismissText);
    }
    co_return std::move(found.record);
}

} // namespace remote
