#pragma once
// The only way to the on-device database: a short-lived object that opens its own connection,
// serves one or two operations and is closed by the end of the caller's scope (a connection that
// made the shared listing's last change stays open with the listing, only to read). Errors of
// the database reach the caller unchanged (orm::Error).
#include "records/RecordListing.hpp"
#include "records/StoredRecord.hpp"

#include <core/Flow.hpp>
#include <orm/Connection.hpp>
#include <orm/Error.hpp>
#include <orm/Transaction.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace records {

class LocalStore {
public:
    // Opens the database file in the service's folder and makes its table, and the index of
    // its key texts, when missing.
    LocalStore();
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    // Stores a new row; the assigned id is written back into `record`. Rows affected. Throws
    // orm::IdentityOutOfRange when the row was stored but its id does not fit the record.
    std::int32_t insertRecord(StoredRecord& record);
    // Rewrites / deletes the row of `record.id`. Rows affected.
    std::int32_t updateRecord(const StoredRecord& record);
    std::int32_t deleteRecord(const StoredRecord& record);
    // The first record by id whose keyText equals `key` byte for byte; a missing key matches
    // only a missing keyText. The database answers it through the index of key texts.
    std::optional<StoredRecord> findRecord(const core::Text& key);
    // The record of `id`; none when the file no longer holds it.
    std::optional<StoredRecord> recordOf(std::int32_t id);
    // Stores `record` unless a row already holds the same key, second and choice texts (as
    // holdsSameRecord says), the check and the insert in one write transaction, so that no other
    // writer can store it in between. Returns whether it was stored; when it was, its id is
    // written back. Throws orm::IdentityOutOfRange when the row was stored but its id does not
    // fit the record.
    bool storeOnce(StoredRecord& record);
    // Whether a row holds the same key, second and choice texts as `record` (byte for byte, a
    // missing text matching only a missing one), whatever its id.
    bool holdsSameRecord(const StoredRecord& record);
    // Every record, ascending by id.
    std::vector<StoredRecord> listRecords();
    // The same records as one listing that every caller shares while the file has not changed.
    // After changes made through stores of this process it is brought up to date from them,
    // sharing what they did not touch; any other change of the file, by another connection or
    // program in any journal mode, or another file moved over it, reads it whole again. Read
    // whole, it is opening at first (the count and the lowest ids); the rest of the ids are read
    // off the UI thread, and the whole listing takes its place (of the same state, or, when the
    // file changed meanwhile, of a later one).
    std::shared_ptr<const RecordListing> listShared();
    // The listing kept now, as listShared() last made it, read of nothing: what a view shown
    // takes when told of a newer one. Null before any.
    static std::shared_ptr<const RecordListing> latestListing();
    // Has `tell` called on the UI thread each time a newer listing is kept for views to take (the
    // whole listing in the place of one still being read), for as long as the handle lives.
    static std::shared_ptr<const void> watchListing(std::function<void()> tell);
    // Has the shared listing read ahead of a screen that lists the register: when the file is
    // not as the listing has it, its count and first ids are read off the UI thread, so that
    // listShared() then answers at once. Done at once when the listing is the file; never fails
    // (what cannot be read is read again, and reported, by listShared()).
    static core::Wait<void> readAhead();
    // The connection that keeps the shared listing fresh, opened anew when another file was
    // moved over the one it reads.
    orm::Connection& watcher();
    // Makes sure `record` could be stored now: its row is written and undone at once, the room
    // it takes on the disk included. Throws orm::Error when it could not (a read-only or damaged
    // file, a disk too full for the row).
    void checkInsert(const StoredRecord& record);
    // Closes the connection; closing again does nothing. The destructor closes it too, so a
    // store that goes out of scope needs no call.
    void close();

private:
    struct Change;
    orm::Connection& open();
    // Inserts within `writing`; a row written whose id does not fit the record is kept.
    std::int32_t insertIn(orm::Transaction& writing, StoredRecord& record);
    // In the write transaction, before a change: the shared listing's version when it is the
    // file as it is now, so that the change brings it along; otherwise it is dropped.
    std::optional<std::int64_t> versionForChange();
    // In the same transaction, after the change of the row of `id` (stored, or removed): the
    // change as the shared listing takes it once committed.
    std::optional<Change> noteChange(std::int32_t id, const std::optional<std::int64_t>& before,
                                     bool stored);
    // After the commit: the shared listing brought along.
    void keepChange(const std::optional<Change>& change);

    // Shared with the shared listing once it keeps that fresh.
    std::shared_ptr<orm::Connection> connection;
};

} // namespace records
