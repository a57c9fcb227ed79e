#include "records/LocalStore.hpp"

#include "records/Register.hpp"

#include <orm/Connection.hpp>
#include <orm/Transaction.hpp>

#include <sqlite3.h>

#include <exception>
#include <utility>
#include <vector>

namespace records {

LocalStore::LocalStore() : connection(Register::openFile()) {
    // Made off the UI thread, which it would hold for seconds on a large file.
    Register::ofLaunch().makeKeyIndexes();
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

std::int32_t LocalStore::change(const std::function<std::optional<Changed>()>& work) {
    auto& kept = Register::ofLaunch();
    const auto indexesAfter = kept.keyIndexesAfterChange();
    orm::Transaction writing(open(), orm::Begin::Immediate);
    const auto before = kept.versionForChange(*connection);
    const auto changed = work();
    if (!changed) {
        return 0; // nothing to change: the transaction ends without a commit
    }
    // The change as the listing takes it: the row as the file holds it now (what a listing read
    // whole would show), and this connection's version, which its own commit leaves as it is.
    std::optional<StoredRecord> stored;
    std::optional<std::int64_t> after;
    if (before) {
        try {
            if (changed->stored) {
                stored =
                    connection->table<StoredRecord>().where(&StoredRecord::id, changed->id).first();
            }
            after = connection->dataVersion();
        } catch (const std::exception&) {
            kept.forget(); // the change stands; the next listing reads the file whole
        }
    }
    writing.commit();
    if (after) {
        kept.takeChange(connection, changed->id, stored, *after);
    }
    return changed->rows;
}

std::int32_t LocalStore::insertRecord(StoredRecord& record) {
    return change([&]() -> std::optional<Changed> {
        const auto rows = connection->insert(record);
        return Changed{record.id, true, rows};
    });
}

bool LocalStore::storeOnce(StoredRecord& record) {
    return change([&]() -> std::optional<Changed> {
               if (holdsSameRecord(record)) {
                   return std::nullopt;
               }
               const auto rows = connection->insert(record);
               return Changed{record.id, true, rows};
           }) > 0;
}

std::int32_t LocalStore::updateRecord(const StoredRecord& record) {
    return change([&]() -> std::optional<Changed> {
        return Changed{record.id, true, connection->update(record)};
    });
}

std::int32_t LocalStore::deleteRecord(const StoredRecord& record) {
    return change([&]() -> std::optional<Changed> {
        return Changed{record.id, false, connection->remove(record)};
    });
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

std::shared_ptr<const RecordListing> LocalStore::listShared() {
    open();
    return Register::ofLaunch().listOn(connection);
}

void LocalStore::checkInsert(const StoredRecord& record) {
    auto& connection = open();
    const auto indexesAfter = Register::ofLaunch().keyIndexesAfterChange();
    connection.checkInsert(record);
}

void LocalStore::close() {
    if (!connection) {
        return;
    }
    // The connection the register watches the file through stays open with it.
    bool watched = false;
    try {
        watched = Register::ofLaunch().keepsOpen(*connection);
    } catch (const std::exception&) {
        // The launch is over: nothing watches it.
    }
    if (!watched) {
        connection->close();
    }
    connection.reset();
}

} // namespace records
