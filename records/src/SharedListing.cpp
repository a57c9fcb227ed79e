#include "SharedListing.hpp"

#include "records/LocalStore.hpp"
#include "records/RegisterReads.hpp"

#include <core/OffLoop.hpp>
#include <core/UiLoop.hpp>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace records::detail {
namespace {

// Takes `whole`, read off the UI thread after `opening` was read at `version` of the watcher, in
// its place. When nothing wrote the file since, it is the same state, only whole; otherwise it is
// some later state, kept as the listing until the next is read anew. Either way the views that
// show the opening listing take it from now on.
void takeWhole(const RecordListing& opening, std::int64_t version,
               std::shared_ptr<const RecordListing> whole) {
    auto& kept = sharedListing();
    if (kept.listing && kept.listing.get() != &opening) {
        return; // a newer listing replaced it meanwhile
    }
    bool same = false;
    try {
        same = kept.listing && kept.watcher && !kept.watcher->hasMoved() &&
               kept.watcher->dataVersion() == version && whole->count() == opening.count();
        for (std::size_t at = 0; same && at < opening.readyCount(); ++at) {
            same = whole->idAt(at) == opening.idAt(at);
        }
    } catch (const std::exception&) {
        same = false; // whether it is the same state cannot be told
    }
    if (!same) {
        RecordListing::forgetReadRecords();
    }
    kept.listing = std::move(whole);
    kept.version = same ? std::optional<std::int64_t>(version) : std::nullopt;
    announceNewer();
}

// Reads the whole listing off the UI thread and puts it in the place of `opening`; one that
// cannot be read leaves it as it is, and the next listing is read anew.
core::Flow readRestOffLoop(std::shared_ptr<const RecordListing> opening, std::int64_t version) {
    auto read = wholeListingReader();
    std::shared_ptr<const RecordListing> whole;
    try {
        whole = co_await core::offLoop<std::shared_ptr<const RecordListing>>(std::move(read));
    } catch (const std::exception&) {
        if (sharedListing().listing == opening) {
            sharedListing().version.reset();
        }
        co_return;
    }
    takeWhole(*opening, version, std::move(whole));
}

using Listeners = std::vector<std::weak_ptr<const std::function<void()>>>;

Listeners& listeners() {
    static Listeners& kept = []() -> Listeners& {
        static Listeners watching;
        core::UiLoop::addResetHook([] { watching.clear(); });
        return watching;
    }();
    return kept;
}

} // namespace

SharedListing& sharedListing() {
    static SharedListing& kept = []() -> SharedListing& {
        static SharedListing listing;
        // A new launch in the same process (tests) starts without it.
        core::UiLoop::addResetHook([] { listing = SharedListing(); });
        return listing;
    }();
    return kept;
}

void announceNewer() {
    auto& all = listeners();
    std::erase_if(all, [](const auto& each) { return each.expired(); });
    const auto told = all; // a view told may watch anew
    for (const auto& each : told) {
        if (auto tell = each.lock()) {
            (*tell)();
        }
    }
}

std::shared_ptr<const void> watchListing(std::function<void()> tell) {
    auto handle = std::make_shared<const std::function<void()>>(std::move(tell));
    listeners().push_back(handle);
    return handle;
}

std::shared_ptr<const RecordListing> broughtUpTo(std::int64_t now) {
    const auto& kept = sharedListing();
    return kept.listing && kept.version == now ? kept.listing : nullptr;
}

std::shared_ptr<const RecordListing> keepOpening(std::size_t count, std::vector<std::int32_t> first,
                                                 std::int64_t version) {
    auto listing = RecordListing::opening(count, std::move(first));
    // The first screenful, read with the ids: what every list shows first.
    if (!listing->empty()) {
        listing->share(0);
    }
    auto& kept = sharedListing();
    kept.listing = listing;
    kept.version = version;
    if (!listing->isWhole()) {
        readRestOffLoop(listing, version);
    }
    return listing;
}

core::Flow readAheadThen(std::shared_ptr<core::Completer<void>> done) {
    std::int64_t version = 0;
    // Held, so that a watcher opened anew meanwhile is never taken for it.
    std::shared_ptr<orm::Connection> watching;
    try {
        LocalStore store;
        version = store.watcher().dataVersion();
        watching = sharedListing().watcher;
        if (broughtUpTo(version)) {
            done->complete();
            co_return;
        }
    } catch (const std::exception&) {
        done->complete(); // the screen's own listing says what is wrong
        co_return;
    }
    std::optional<CountAndFirstIds> read;
    try {
        read = co_await core::offLoop<CountAndFirstIds>(
            countAndFirstIdsReader(RecordListing::LeafIds));
    } catch (const std::exception&) {
        // Read again, and reported, when a screen lists the register.
    }
    try {
        LocalStore store;
        auto& watcher = store.watcher();
        // Versions of one connection only compare: a file moved over meanwhile has another.
        if (read && &watcher == watching.get() && watcher.dataVersion() == version &&
            !broughtUpTo(version)) {
            keepOpening(read->count, std::move(read->first), version);
        }
    } catch (const std::exception&) {
        sharedListing() = SharedListing();
    }
    done->complete();
}

} // namespace records::detail
