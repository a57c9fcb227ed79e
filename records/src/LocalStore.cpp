#include "records/LocalStore.hpp"

#include "records/StoragePlatformService.hpp"

#include <core/UiLoop.hpp>
#include <orm/Connection.hpp>
#include <orm/Transaction.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Dependency.hpp>

#include <filesystem>

namespace records {
namespace {

using FileVersion = orm::Connection::FileVersion;

// A change this process made to the file: the record as stored (none when it was removed), and
// the file's version before and after it.
struct Change {
    std::int32_t id = 0;
    std::optional<StoredRecord> stored;
    FileVersion before;
    FileVersion after;
};

// The listing every store hands out, the version of the file it was read at, and the changes
// made since then, in order. Only the UI thread uses stores.
struct SharedListing {
    // Changes kept before the listing is read whole again rather than brought up to date.
    static constexpr std::size_t MaxChanges = 256;

    std::shared_ptr<const RecordListing> listing;
    FileVersion version;
    std::vector<Change> changes;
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

// Keeps a change for the shared listing; a listing that would fall too far behind is dropped.
void keepChange(Change change) {
    auto& kept = shared();
    if (!kept.listing) {
        return;
    }
    if (kept.changes.size() >= SharedListing::MaxChanges) {
        kept = SharedListing();
        return;
    }
    kept.changes.push_back(std::move(change));
}

// The shared listing brought to `now` by the changes kept, when they lead from its version to
// `now` one after the other; null when something else changed the file.
std::shared_ptr<const RecordListing> broughtUpTo(const FileVersion& now) {
    auto& kept = shared();
    if (!kept.listing) {
        return nullptr;
    }
    if (kept.version == now) {
        // Whatever was noted changed nothing (a removal of a row not there).
        kept.changes.clear();
        return kept.listing;
    }
    FileVersion at = kept.version;
    auto listing = kept.listing;
    for (const auto& change : kept.changes) {
        if (!(change.before == at)) {
            return nullptr;
        }
        listing =
            change.stored ? listing->withRecord(*change.stored) : listing->withoutRecord(change.id);
        at = change.after;
    }
    if (!(at == now)) {
        return nullptr;
    }
    kept.listing = listing;
    kept.version = now;
    kept.changes.clear();
    return listing;
}

} // namespace

LocalStore::LocalStore() {
    auto& service = toolkit::DependencyLookup::get<StoragePlatformService>(toolkit::Lookup::shared);
    auto& platform = service.storagePlatform();
    const std::string folder = service.databaseFolder();
    const auto path = std::filesystem::path(folder) / res::DatabaseFileName;
    connection = std::make_unique<orm::Connection>(platform, path, true);
    connection->createTable<StoredRecord>(orm::CreateFlags::None);
    try {
        connection->createIndex(&StoredRecord::keyText);
    } catch (const orm::Error&) {
        // A database that cannot be written just now (read-only, locked, full) is still used
        // as before: finding stays right without the index, and a later store adds it.
    }
}

LocalStore::~LocalStore() {
    close();
}

std::int32_t LocalStore::insertRecord(StoredRecord& record) {
    const auto before = versionForChange();
    const auto changed = connection->insert(record);
    noteChange(record.id, before, true);
    return changed;
}

bool LocalStore::storeOnce(StoredRecord& record) {
    orm::Transaction writing(*connection, orm::Begin::Immediate);
    if (holdsSameRecord(record)) {
        return false;
    }
    const auto before = versionForChange();
    try {
        connection->insert(record);
    } catch (const orm::IdentityOutOfRange&) {
        // The row is written; only its id cannot be given back. It stands.
        writing.commit();
        shared() = SharedListing();
        throw;
    }
    writing.commit();
    noteChange(record.id, before, true);
    return true;
}

std::int32_t LocalStore::updateRecord(const StoredRecord& record) {
    const auto before = versionForChange();
    const auto changed = connection->update(record);
    noteChange(record.id, before, true);
    return changed;
}

std::int32_t LocalStore::deleteRecord(const StoredRecord& record) {
    const auto before = versionForChange();
    const auto changed = connection->remove(record);
    noteChange(record.id, before, false);
    return changed;
}

std::optional<orm::Connection::FileVersion> LocalStore::versionForChange() {
    if (!shared().listing) {
        return std::nullopt;
    }
    try {
        return connection->fileVersion();
    } catch (const orm::Error&) {
        shared() = SharedListing();
        return std::nullopt;
    }
}

void LocalStore::noteChange(std::int32_t id,
                            const std::optional<orm::Connection::FileVersion>& before,
                            bool stored) {
    if (!before || !shared().listing) {
        return;
    }
    // The change is made: whatever goes wrong in noting it, the next listing reads the file whole.
    try {
        Change change{id, std::nullopt, *before, {}};
        if (stored) {
            // The row as the file holds it now, which is what a listing read whole would show.
            change.stored = connection->table<StoredRecord>().where(&StoredRecord::id, id).first();
        }
        change.after = connection->fileVersion();
        keepChange(std::move(change));
    } catch (const std::exception&) {
        shared() = SharedListing();
    }
}

std::optional<StoredRecord> LocalStore::findRecord(const core::Text& key) {
    return connection->table<StoredRecord>()
        .where(&StoredRecord::keyText, key)
        .orderBy(&StoredRecord::id)
        .first();
}

bool LocalStore::holdsSameRecord(const StoredRecord& record) {
    return connection->table<StoredRecord>()
        .where(&StoredRecord::keyText, record.keyText)
        .where(&StoredRecord::secondText, record.secondText)
        .where(&StoredRecord::choiceText, record.choiceText)
        .hasRows();
}

std::vector<StoredRecord> LocalStore::listRecords() {
    return connection->table<StoredRecord>().orderBy(&StoredRecord::id).toList();
}

std::shared_ptr<const RecordListing> LocalStore::listShared() {
    orm::Transaction reading(*connection);
    // The first read takes the reader's lock: the version below is then that of the rows read.
    (void)connection->table<StoredRecord>().hasRows();
    const auto now = connection->fileVersion();
    auto listing = broughtUpTo(now);
    if (!listing) {
        RecordListing::Builder builder;
        connection->table<StoredRecord>()
            .orderBy(&StoredRecord::id)
            .readInto([&]() -> StoredRecord& { return builder.add(); });
        listing = builder.finish();
        shared() = SharedListing{listing, now, {}};
    }
    reading.commit();
    return listing;
}

void LocalStore::checkInsert(const StoredRecord& record) {
    connection->checkInsert(record);
}

void LocalStore::close() {
    connection->close();
}

} // namespace records
