#pragma once
// The register's reads that lists and pickers need, each on a connection given to it: what they
// ask is answered by SQLite where the rows lie. Only the register uses them.
#include "records/RecordListing.hpp"
#include "records/StoredRecord.hpp"

#include <orm/Connection.hpp>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace records::detail {

// The database file in the service's folder.
std::string databaseFile();

// A connection that only reads `file`, for a read off the UI thread: a writer's lock is waited
// for there, not taken for a failure. Throws orm::Error when the file cannot be opened.
std::unique_ptr<orm::Connection> workerReader(const std::string& file);

// Whether the file has both indexes of the key texts (see IndexMaking). Throws orm::Error when
// its schema cannot be read.
bool hasKeyIndexes(orm::Connection& connection);

// The making of the key texts' indexes in one file when it lacks them, on the worker: that of
// finding by key, and that which type-ahead searches (ASCII letters of either case alike). Until
// they exist both stay right, only slower. The UI thread may stop it at any time and is back once
// the making no longer touches the file, so that the file and its folder may go.
class IndexMaking {
public:
    // `lockWait` replaces the wait for another connection's lock as the store's platform says.
    IndexMaking(std::string file, std::function<bool()> lockWait);

    // Worker thread: makes them, unless stopped. Whether the file has them now: one that cannot
    // be written just now (read-only, locked, full) goes without them.
    bool run();
    // Stops it, interrupting a statement under way, and returns once it no longer touches the
    // file; a making not started yet never starts.
    void stop();

private:
    bool makeOn(SQLite::Database& database);
    static int onBusy(void* self, int tries);

    const std::string file_;
    const std::function<bool()> lockWait_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_; // guards the three below
    std::condition_variable ended_;
    bool running_ = false;
    sqlite3* handle_ = nullptr; // the connection of a making under way
};

// The lowest id in [fromId, endId) whose key text starts with `prefix`, ASCII letters of either
// case alike (as SQLite's NOCASE); none when no row there does. Asked through the index above,
// never by reading every row. Throws orm::Error when the file cannot be read. `walked` is set
// when the answer was sought in id order, a walk that may grow with the register.
std::optional<std::int32_t> firstIdStartingWith(orm::Connection& connection,
                                                std::string_view prefix, std::int64_t fromId,
                                                std::int64_t endId, bool* walked = nullptr);

// The records of ids from `firstId` to `lastId`, ascending. Throws orm::Error when the file
// cannot be read.
std::vector<StoredRecord> readRecords(orm::Connection& connection, std::int32_t firstId,
                                      std::int32_t lastId);

// How many records the register holds, and the lowest `limit` ids of them, read in one
// transaction. Throws orm::Error when the file cannot be read.
struct CountAndFirstIds {
    std::size_t count = 0;
    std::vector<std::int32_t> first;
};
CountAndFirstIds readCountAndFirstIds(orm::Connection& connection, std::size_t limit);
// The same read on a connection of its own to `file`: it may run on any thread.
std::function<CountAndFirstIds()> countAndFirstIdsReader(std::string file, std::size_t limit);

// The whole listing of the register, its ids read in one transaction, on a connection of its own
// to `file`: it may run on any thread. Throws orm::Error when the file cannot be read.
std::function<std::shared_ptr<const RecordListing>()> wholeListingReader(std::string file);

} // namespace records::detail
