#include "RegisterReads.hpp"

#include "records/StoragePlatformService.hpp"

#include <orm/Connection.hpp>
#include <orm/Error.hpp>
#include <orm/Mapping.hpp>
#include <orm/Transaction.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Dependency.hpp>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace records::detail {
namespace {

// Key texts past this many matches of a prefix are searched in id order instead of through the
// index: a common prefix is met again soon in id order, a rare one is read whole from the index.
constexpr int IndexedMatches = 256;

// How long a read off the UI thread waits for another program's write lock.
constexpr int WorkerLockWaitMs = 5000;

// How long the making of the indexes waits for another program's write lock, looking this often
// whether it was stopped.
constexpr int IndexLockWaitMs = 1000;
constexpr int IndexLockPollMs = 2;

} // namespace

std::string databaseFile() {
    auto& service = toolkit::DependencyLookup::get<StoragePlatformService>(toolkit::Lookup::shared);
    return (std::filesystem::path(service.databaseFolder()) / res::DatabaseFileName).string();
}

bool hasKeyIndexes(orm::Connection& connection) {
    return connection.hasIndex(&StoredRecord::keyText) &&
           connection.hasIndex(&StoredRecord::keyText, true);
}

IndexMaking::IndexMaking(std::string file, std::function<bool()> lockWait)
    : file_(std::move(file)), lockWait_(std::move(lockWait)) {}

bool IndexMaking::run() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return false;
        }
        running_ = true;
    }
    bool made = false;
    try {
        SQLite::Database database(file_, SQLite::OPEN_READWRITE);
        made = makeOn(database);
    } catch (const SQLite::Exception&) {
        made = false; // a later store makes them
    }
    std::lock_guard lock(mutex_);
    running_ = false;
    ended_.notify_all();
    return made;
}

bool IndexMaking::makeOn(SQLite::Database& database) {
    sqlite3_busy_handler(database.getHandle(), &IndexMaking::onBusy, this);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return false;
        }
        handle_ = database.getHandle();
    }
    // Forgotten before the connection closes, so that stop() never interrupts a closed one.
    struct Forget {
        IndexMaking& making;
        ~Forget() {
            std::lock_guard lock(making.mutex_);
            making.handle_ = nullptr;
        }
    } forget{*this};
    const auto& mapping = orm::detail::mappingOf<StoredRecord>();
    const auto key = orm::detail::columnOf(&StoredRecord::keyText, "indexed");
    database.exec(orm::detail::createIndexSql(mapping, key));
    database.exec(orm::detail::createIndexSql(mapping, key, true));
    return true;
}

int IndexMaking::onBusy(void* self, int tries) {
    auto& making = *static_cast<IndexMaking*>(self);
    if (making.stopping_) {
        return 0;
    }
    if (making.lockWait_) {
        return making.lockWait_() ? 1 : 0;
    }
    if (tries * IndexLockPollMs >= IndexLockWaitMs) {
        return 0; // another program keeps writing: a later store makes them
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(IndexLockPollMs));
    return 1;
}

void IndexMaking::stop() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    if (handle_) {
        sqlite3_interrupt(handle_);
    }
    ended_.wait(lock, [this] { return !running_; });
}

std::optional<std::int32_t> firstIdStartingWith(orm::Connection& connection,
                                                std::string_view prefix, std::int64_t fromId,
                                                std::int64_t endId, bool* walked) {
    if (prefix.empty() || fromId >= endId) {
        return std::nullopt;
    }
    const auto starting =
        connection.table<StoredRecord>().startingWith(&StoredRecord::keyText, prefix, true);
    // Few matches: all of them from the index, the lowest id in the range taken here.
    bool few = false;
    std::optional<std::int32_t> found;
    try {
        int seen = 0;
        starting.throughIndex().limit(IndexedMatches + 1).readIdentities([&](std::int32_t id) {
            ++seen;
            if (id >= fromId && id < endId && (!found || id < *found)) {
                found = id;
            }
        });
        few = seen <= IndexedMatches;
    } catch (const orm::Error&) {
        // No index (a file that could not take it): the search in id order answers.
    }
    if (few) {
        return found;
    }
    // Many matches: the next one in id order is near.
    if (walked) {
        *walked = true;
    }
    found.reset();
    starting.within(&StoredRecord::id, fromId, endId)
        .walkingInOrder()
        .orderBy(&StoredRecord::id)
        .limit(1)
        .readIdentities([&](std::int32_t id) { found = id; });
    return found;
}

std::vector<StoredRecord> readRecords(orm::Connection& connection, std::int32_t firstId,
                                      std::int32_t lastId) {
    return connection.table<StoredRecord>()
        .within(&StoredRecord::id, firstId, std::int64_t{lastId} + 1)
        .orderBy(&StoredRecord::id)
        .toList();
}

CountAndFirstIds readCountAndFirstIds(orm::Connection& connection, std::size_t limit) {
    // Both of one state of the file, however others write meanwhile.
    orm::Transaction reading(connection);
    CountAndFirstIds read;
    const auto plants = connection.table<StoredRecord>();
    read.count = static_cast<std::size_t>(plants.count());
    plants.orderBy(&StoredRecord::id).limit(limit).readIdentities([&](std::int32_t id) {
        read.first.push_back(id);
    });
    reading.commit();
    return read;
}

std::function<CountAndFirstIds()> countAndFirstIdsReader(std::string file, std::size_t limit) {
    return [file = std::move(file), limit] {
        return readCountAndFirstIds(*workerReader(file), limit);
    };
}

std::function<std::shared_ptr<const RecordListing>()> wholeListingReader(std::string file) {
    return [file = std::move(file)] {
        RecordListing::Builder listing;
        workerReader(file)
            ->table<StoredRecord>()
            .orderBy(&StoredRecord::id)
            .readIdentities([&](std::int32_t id) { listing.add(id); });
        return listing.finish();
    };
}

std::unique_ptr<orm::Connection> workerReader(const std::string& file) {
    static orm::Platform platform; // the defaults: no test's wait reaches the worker
    return std::make_unique<orm::Connection>(platform, file, orm::Opening::ReadOnly,
                                             std::chrono::milliseconds(WorkerLockWaitMs));
}

} // namespace records::detail
