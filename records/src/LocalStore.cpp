#include "records/LocalStore.hpp"

#include "SharedListing.hpp"

#include "records/RegisterReads.hpp"
#include "records/StoragePlatformService.hpp"

#include <core/Flow.hpp>
#include <orm/Connection.hpp>
#include <orm/Transaction.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Dependency.hpp>

#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

namespace records {

using detail::broughtUpTo;
using detail::keepOpening;
using detail::SharedListing;
using detail::sharedListing;

// A change this process made to the file: the record as stored (none when it was removed), and
// the version of the file after it, as the connection that made it reads it.
struct LocalStore::Change {
    std::int32_t id = 0;
    std::optional<StoredRecord> stored;
    std::int64_t after = 0;
};

namespace {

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
        sharedListing() = SharedListing();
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
    auto& kept = sharedListing();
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
        sharedListing() = SharedListing();
        return std::nullopt;
    }
}

void LocalStore::keepChange(const std::optional<Change>& change) {
    auto& kept = sharedListing();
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

std::optional<StoredRecord> LocalStore::recordOf(std::int32_t id) {
    return open().table<StoredRecord>().where(&StoredRecord::id, id).first();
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
    auto& kept = sharedListing();
    // A connection whose file was moved over reads the old one: another reads the new.
    if (!kept.watcher || kept.watcher->hasMoved()) {
        kept = SharedListing();
        kept.watcher = connection->hasMoved() ? openDatabase() : connection;
    }
    return *kept.watcher;
}

std::shared_ptr<const RecordListing> LocalStore::latestListing() {
    return sharedListing().listing;
}

std::shared_ptr<const void> LocalStore::watchListing(std::function<void()> tell) {
    return detail::watchListing(std::move(tell));
}

core::Wait<void> LocalStore::readAhead() {
    auto done = std::make_shared<core::Completer<void>>();
    auto wait = done->wait();
    detail::readAheadThen(done);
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
        sharedListing() = SharedListing();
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
    if (sharedListing().watcher != connection) {
        connection->close();
    }
    connection.reset();
}

} // namespace records
