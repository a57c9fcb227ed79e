#include "records/LocalStore.hpp"

#include "records/RegisterReads.hpp"
#include "records/StoragePlatformService.hpp"

#include <core/Flow.hpp>
#include <core/OffLoop.hpp>
#include <core/UiLoop.hpp>
#include <orm/Connection.hpp>
#include <orm/Transaction.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Application.hpp>
#include <toolkit/Dependency.hpp>

#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

namespace records {

// A change this process made to the file: the record as stored (none when it was removed), and
// the version of the file after it, as the connection that made it reads it.
struct LocalStore::Change {
    std::int32_t id = 0;
    std::optional<StoredRecord> stored;
    std::int64_t after = 0;
};

namespace {

// The listing every store hands out and which state of the file it is. Its version is the data
// version of `watcher`, a connection kept open with it: that number moves when any other
// connection commits, in any journal mode, and never with the watcher's own commits. The
// watcher is the connection that read the listing, or the one that made this process's last
// change to it: that change and its version are taken in one write transaction, so no other
// writer's commit can be taken for part of it. Only the UI thread uses stores.
struct SharedListing {
    std::shared_ptr<const RecordListing> listing;
    std::shared_ptr<orm::Connection> watcher;
    std::int64_t version = 0;
};

SharedListing& shared() {
    static SharedListing& kept = []() -> SharedListing& {
        static SharedListing listing;
        // A new launch in the same process (tests) starts without it.
        core::UiLoop::addResetHook([] { listing = SharedListing(); });
        return listing;
    }();
    return kept;
}

// The shared listing when the file is still at the version it was read or brought to; null
// when anything else changed it since.
std::shared_ptr<const RecordListing> broughtUpTo(std::int64_t now) {
    const auto& kept = shared();
    return kept.listing && kept.version == now ? kept.listing : nullptr;
}

// Whether `opening` was made whole of `ids` (none when they could not be read), read at `version`
// of the watcher: only when nothing wrote the file since, so that it shows the rows it showed.
bool completeOpening(const RecordListing& opening, std::int64_t version,
                     const std::vector<std::int32_t>* ids) {
    auto& kept = shared();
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

// The database file in the service's folder, with its table made when missing.
std::shared_ptr<orm::Connection> openDatabase() {
    auto& service = toolkit::DependencyLookup::get<StoragePlatformService>(toolkit::Lookup::shared);
    const auto path = std::filesystem::path(service.databaseFolder()) / res::DatabaseFileName;
    auto connection = std::make_shared<orm::Connection>(service.storagePlatform(), path, true);
    connection->createTable<StoredRecord>(orm::CreateFlags::None);
    return connection;
}

} // namespace

LocalStore::LocalStore() : connection(openDatabase()) {
    try {
        connection->createIndex(&StoredRecord::keyText);
    } catch (const orm::Error&) {
        // A database that cannot be written just now (read-only, locked, full) is still used
        // as before: finding stays right without the index, and a later store adds it.
    }
    makeKeySearchIndex();
}

LocalStore::~LocalStore() {
    close();
}

orm::Connection& LocalStore::open() {
    if (!connection) {
        throw orm::Error("the store is closed", SQLITE_MISUSE, SQLITE_MISUSE);
    }
    return *connection;
}

std::int32_t LocalStore::insertRecord(StoredRecord& record) {
    orm::Transaction writing(open(), orm::Begin::Immediate);
    const auto before = versionForChange();
    const auto changed = insertIn(writing, record);
    const auto change = noteChange(record.id, before, true);
    writing.commit();
    keepChange(change);
    return changed;
}

bool LocalStore::storeOnce(StoredRecord& record) {
    orm::Transaction writing(open(), orm::Begin::Immediate);
    if (holdsSameRecord(record)) {
        return false;
    }
    const auto before = versionForChange();
    insertIn(writing, record);
    const auto change = noteChange(record.id, before, true);
    writing.commit();
    keepChange(change);
    return true;
}

std::int32_t LocalStore::insertIn(orm::Transaction& writing, StoredRecord& record) {
    try {
        return connection->insert(record);
    } catch (const orm::IdentityOutOfRange&) {
        // The row is written; only its id cannot be given back. It stands, and the listing,
        // which cannot hold it, is read whole next time.
        shared() = SharedListing();
        writing.commit();
        throw;
    }
}

std::int32_t LocalStore::updateRecord(const StoredRecord& record) {
    orm::Transaction writing(open(), orm::Begin::Immediate);
    const auto before = versionForChange();
    const auto changed = connection->update(record);
    const auto change = noteChange(record.id, before, true);
    writing.commit();
    keepChange(change);
    return changed;
}

std::int32_t LocalStore::deleteRecord(const StoredRecord& record) {
    orm::Transaction writing(open(), orm::Begin::Immediate);
    const auto before = versionForChange();
    const auto changed = connection->remove(record);
    const auto change = noteChange(record.id, before, false);
    writing.commit();
    keepChange(change);
    return changed;
}

std::optional<std::int64_t> LocalStore::versionForChange() {
    auto& kept = shared();
    if (!kept.listing || !kept.watcher || !kept.listing->isWhole()) {
        // One still being read cannot be brought along: it is read anew after the change.
        kept = SharedListing();
        return std::nullopt;
    }
    // Under the write lock nobody else can commit: when the watcher still reads the listing's
    // version of the file this store writes, the listing is the file as it is until the commit.
    try {
        if (!connection->hasMoved() && !kept.watcher->hasMoved() &&
            kept.watcher->dataVersion() == kept.version) {
            return kept.version;
        }
    } catch (const orm::Error&) {
        // Whether it is up to date cannot be told: it is read whole next time.
    }
    kept = SharedListing();
    return std::nullopt;
}

std::optional<LocalStore::Change>
LocalStore::noteChange(std::int32_t id, const std::optional<std::int64_t>& before, bool stored) {
    if (!before) {
        return std::nullopt;
    }
    // The change is made: whatever goes wrong in noting it, the next listing reads the file whole.
    try {
        // This connection's own commit leaves its version as it is now.
        Change change{id, std::nullopt, connection->dataVersion()};
        if (stored) {
            // The row as the file holds it now, which is what a listing read whole would show.
            change.stored = connection->table<StoredRecord>().where(&StoredRecord::id, id).first();
        }
        return change;
    } catch (const std::exception&) {
        shared() = SharedListing();
        return std::nullopt;
    }
}

void LocalStore::keepChange(const std::optional<Change>& change) {
    auto& kept = shared();
    if (!change || !kept.listing) {
        return;
    }
    // The change is kept: whatever goes wrong in bringing the listing along, the next listing
    // reads the file whole.
    try {
        kept.listing = change->stored ? kept.listing->withRecord(*change->stored)
                                      : kept.listing->withoutRecord(change->id);
    } catch (const std::exception&) {
        kept = SharedListing();
        return;
    }
    // From now on a commit of any other connection, the earlier watcher's included, moves it.
    kept.watcher = connection;
    kept.version = change->after;
}

std::optional<StoredRecord> LocalStore::findRecord(const core::Text& key) {
    return open()
        .table<StoredRecord>()
        .where(&StoredRecord::keyText, key)
        .orderBy(&StoredRecord::id)
        .first();
}

bool LocalStore::holdsSameRecord(const StoredRecord& record) {
    return open()
        .table<StoredRecord>()
        .where(&StoredRecord::keyText, record.keyText)
        .where(&StoredRecord::secondText, record.secondText)
        .where(&StoredRecord::choiceText, record.choiceText)
        .hasRows();
}

std::vector<StoredRecord> LocalStore::listRecords() {
    return open().table<StoredRecord>().orderBy(&StoredRecord::id).toList();
}

orm::Connection& LocalStore::watcher() {
    open();
    auto& kept = shared();
    // A connection whose file was moved over reads the old one: another reads the new.
    if (!kept.watcher || kept.watcher->hasMoved()) {
        kept = SharedListing();
        kept.watcher = connection->hasMoved() ? openDatabase() : connection;
    }
    return *kept.watcher;
}

namespace {

// The shared listing from now on: opening with `count` and `first` ids, as of `version`.
std::shared_ptr<const RecordListing> keepOpening(std::size_t count, std::vector<std::int32_t> first,
                                                 std::int64_t version) {
    auto listing = RecordListing::opening(count, std::move(first));
    // The first screenful, read with the ids: what every list shows first.
    if (!listing->empty()) {
        listing->share(0);
    }
    auto& kept = shared();
    kept.listing = listing;
    kept.version = version;
    if (!listing->isWhole()) {
        readRestOffLoop(listing, version);
    }
    return listing;
}

// Reads the count and the first ids off the UI thread when the shared listing is not the file
// as it is, and keeps them as the shared listing if nothing wrote the file meanwhile.
core::Flow readAheadThen(std::shared_ptr<core::Completer<void>> done) {
    std::int64_t version = 0;
    // Held, so that a watcher opened anew meanwhile is never taken for it.
    std::shared_ptr<orm::Connection> watching;
    try {
        LocalStore store;
        version = store.watcher().dataVersion();
        watching = shared().watcher;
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
        shared() = SharedListing();
    }
    done->complete();
}

} // namespace

core::Wait<void> LocalStore::readAhead() {
    auto done = std::make_shared<core::Completer<void>>();
    auto wait = done->wait();
    readAheadThen(done);
    return wait;
}

std::shared_ptr<const RecordListing> LocalStore::listShared() {
    try {
        auto& reader = watcher();
        orm::Transaction reading(reader);
        // The first read takes the reader's lock: the version is that of the rows read here.
        const auto now = reader.dataVersion();
        auto listing = broughtUpTo(now);
        if (!listing) {
            // The count and the lowest ids at once, the rest read off the UI thread. They are
            // read on the register's own reading connection: at worst newer than `now`, which
            // only has the next listing read them whole again.
            std::vector<std::int32_t> first;
            const auto count = readCountAndFirstIds(RecordListing::LeafIds, first);
            listing = keepOpening(count, std::move(first), now);
        }
        reading.commit();
        return listing;
    } catch (...) {
        shared() = SharedListing();
        throw;
    }
}

void LocalStore::checkInsert(const StoredRecord& record) {
    open().checkInsert(record);
}

void LocalStore::close() {
    if (!connection) {
        return;
    }
    // The connection that keeps the shared listing fresh stays open with it.
    if (shared().watcher != connection) {
        connection->close();
    }
    connection.reset();
}

} // namespace records
