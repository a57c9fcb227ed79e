#include "remote/RecordLookup.hpp"

#include "remote/RemoteQuery.hpp"

#include <records/LocalStore.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Alerts.hpp>

namespace remote {

FoundRecord lookUpRecord(const toolkit::Text& key) {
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

namespace {
toolkit::Flow findOrReport(toolkit::Completer<std::optional<records::StoredRecord>> done,
                           toolkit::Text key) {
    auto found = lookUpRecord(key);
    if (found.error) {
        co_await alertRequestError(found.error);
    } else if (!found.record) {
        co_await toolkit::alert(res::ProblemTitleText, res::RecordMissingText, res::DismissText);
    }
    done.complete(std::move(found.record));
}
} // namespace

toolkit::Wait<std::optional<records::StoredRecord>> recordForRequest(toolkit::Text key) {
    toolkit::Completer<std::optional<records::StoredRecord>> done;
    auto wait = done.wait();
    findOrReport(std::move(done), std::move(key));
    return wait;
}

} // namespace remote
