#include "SharedListing.hpp"

#include "records/LocalStore.hpp"
#include "records/RegisterReads.hpp"

#include <core/OffLoop.hpp>
#include <core/UiLoop.hpp>
#include <toolkit/Application.hpp>

#include <exception>
#include <optional>
#include <utility>

namespace records::detail {
namespace {

// Whether `opening` was made whole of `ids` (none when they could not be read), read at `version`
// of the watcher: only when nothing wrote the file since, so that it shows the rows it showed.
bool completeOpening(const RecordListing& opening, std::int64_t version,
                     const std::vector<std::int32_t>* ids) {
    auto& kept = sharedListing();
    if (kept.listing.get() != &opening) {
        return false; // replaced since (changed, or a new launch): its read is of no use
    }
    try {
        if (ids && kept.watcher && !kept.watcher->hasMoved() &&
            kept.watcher->dataVersion() == version) {
            RecordListing::Builder builder;
            for (const auto id : *ids) {
                builder.add(id);
            }
            if (opening.completeWith(builder.finish())) {
                return true;
            }
        }
    } catch (const std::exception&) {
        // Whether the read is of the listing's state cannot be told: it is read anew.
    }
    kept = SharedListing();
    return false;
}

// Hands `opening` the rest of its ids, read off the UI thread. Otherwise it stays as it is, asking
// the file for the rows past its first ids, and the next listing is read anew. Either way the
// rows shown meanwhile are read again.
core::Flow readRestOffLoop(std::shared_ptr<const RecordListing> opening, std::int64_t version) {
    auto read = everyIdReader();
    std::vector<std::int32_t> ids;
    bool unread = false;
    try {
        ids = co_await core::offLoop<std::vector<std::int32_t>>(std::move(read));
    } catch (const std::exception&) {
        unread = true;
    }
    if (!completeOpening(*opening, version, unread ? nullptr : &ids)) {
        opening->askFileForRest();
    }
    toolkit::Window::rereadShownItems();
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
