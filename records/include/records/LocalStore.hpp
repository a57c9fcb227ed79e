#pragma once
// The only way to the on-device database: a short-lived object that opens its own connection,
// serves one or two operations and is closed by the end of the caller's scope (a connection that
// the register watches the file through stays open with it, only to read). Errors of
// the database reach the caller unchanged (orm::Error).
#include "records/RecordListing.hpp"
#include "records/StoredRecord.hpp"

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
    // orm::IdentityOutOfRange, the row not kept, when its id would not fit the record.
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
    // written back. Throws orm::IdentityOutOfRange, the row not kept, when its id would not fit
    // the record.
    bool storeOnce(StoredRecord& record);
    // Whether a row holds the same key, second and choice texts as `record` (byte for byte, a
    // missing text matching only a missing one), whatever its id.
    bool holdsSameRecord(const StoredRecord& record);
    // Every record, ascending by id.
    std::vector<StoredRecord> listRecords();
    // The same records as the register's listing, which every caller shares while the file has
    // not changed (see Register).
    // After changes made through stores of this process it is brought up to date from them,
    // sharing what they did not touch; any other change of the file, by another connection or
    // program in any journal mode, or another file moved over it, reads it whole again. Read
    // whole, it is opening at first (the count and the lowest ids); the rest of the ids are read
    // off the UI thread, and the whole listing takes its place (of the same state, or, when the
    // file changed meanwhile, of a later one).
    std::shared_ptr<const RecordListing> listShared();
    // Makes sure `record` could be stored now: its row is written and undone at once, the room
    // it takes on the disk included. Throws orm::Error when it could not (a read-only or damaged
    // file, a disk too full for the row).
    void checkInsert(const StoredRecord& record);
    // Closes the connection; closing again does nothing. The destructor closes it too, so a
    // store that goes out of scope needs no call.
    void close();

private:
    orm::Connection& open();
    // What one change did: the row of `id`, stored (or removed), and the rows affected.
    struct Changed {
        std::int32_t id = 0;
        bool stored = false;
        std::int32_t rows = 0;
    };
    // The one way a row changes: `work` in a write transaction, the register's listing brought
    // along when it is the file as it is. Committed only when all of it succeeded; nothing is
    // changed when `work` gives none.
    std::int32_t change(const std::function<std::optional<Changed>()>& work);

    // Shared with the register once it watches the file through it.
    std::shared_ptr<orm::Connection> connection;
};

} // namespace records
