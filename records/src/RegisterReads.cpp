#include "RegisterReads.hpp"

#include "records/StoragePlatformService.hpp"

#include <orm/Error.hpp>
#include <orm/Mapping.hpp>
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

// The first text above every text that starts with `prefix` as NOCASE compares them (both sides
// lowered); none when there is no such text (a prefix of 0xff bytes only).
std::optional<std::string> aboveEveryStarting(std::string lowered) {
    while (!lowered.empty() && static_cast<unsigned char>(lowered.back()) == 0xff) {
        lowered.pop_back();
    }
    if (lowered.empty()) {
        return std::nullopt;
    }
    // Lowered texts hold no capitals, so after '@' comes '[' ('A' would compare as 'a').
    auto& last = lowered.back();
    last = last == '@' ? '[' : static_cast<char>(static_cast<unsigned char>(last) + 1);
    return lowered;
}

std::string lowered(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// The register's table, its identity and key text, all its columns and the key texts' NOCASE
// index, quoted, as the orm maps the record: the statements here are written from them alone.
struct TableNames {
    std::string table, id, key, columns, keyIndex;
};

const TableNames& names() {
    static const TableNames names = [] {
        const auto& mapping = orm::detail::mappingOf<StoredRecord>();
        const auto column = [&](int index) {
            return orm::detail::quotedIdentifier(
                mapping.columns.at(static_cast<std::size_t>(index)).name);
        };
        const auto key = orm::detail::columnOf(&StoredRecord::keyText, "searched");
        TableNames made;
        made.table = orm::detail::quotedIdentifier(mapping.table);
        made.id = column(mapping.identity);
        made.key = column(key);
        for (std::size_t i = 0; i < mapping.columns.size(); ++i) {
            made.columns += (i ? ", " : "") + column(static_cast<int>(i));
        }
        made.keyIndex = orm::detail::quotedIdentifier(orm::detail::indexName(mapping, key, true));
        return made;
    }();
    return names;
}

// A whole number of a column that a record holds in 32 bits; anything else is a file this
// application did not write, and an error.
std::int32_t wholeNumber(const SQLite::Column& column) {
    const std::int64_t value = column.getInt64();
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw orm::Error(std::string("could not read the register: the value of '") +
                             column.getName() + "' is out of range",
                         SQLITE_RANGE, SQLITE_RANGE);
    }
    return static_cast<std::int32_t>(value);
}

[[noreturn]] void fail(const SQLite::Exception& e) {
    throw orm::Error(std::string("could not read the register: ") + e.what(), e.getErrorCode(),
                     e.getExtendedErrorCode());
}

// The condition that a key text starts with the prefix bound as ?1 (lowered), ?2 the text above
// every such one; `column` names the key text ("+keyText" keeps SQLite off its index).
std::string startsWith(const std::string& column, bool bounded) {
    auto condition = column + " >= ?1 COLLATE NOCASE";
    if (bounded) {
        condition += " AND " + column + " < ?2 COLLATE NOCASE";
    }
    return condition;
}

} // namespace

std::string databaseFile() {
    auto& service = toolkit::DependencyLookup::get<StoragePlatformService>(toolkit::Lookup::shared);
    return (std::filesystem::path(service.databaseFolder()) / res::DatabaseFileName).string();
}

bool hasKeyIndexes(SQLite::Database& database) {
    const auto& mapping = orm::detail::mappingOf<StoredRecord>();
    const auto key = orm::detail::columnOf(&StoredRecord::keyText, "indexed");
    try {
        SQLite::Statement count(database, "SELECT count(*) FROM sqlite_master WHERE type = "
                                          "'index' AND name IN (?, ?)");
        count.bind(1, orm::detail::indexName(mapping, key));
        count.bind(2, orm::detail::indexName(mapping, key, true));
        count.executeStep();
        return count.getColumn(0).getInt() == 2;
    } catch (const SQLite::Exception& e) {
        fail(e);
    }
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

std::optional<std::int32_t> firstIdStartingWith(SQLite::Database& database, std::string_view prefix,
                                                std::int64_t fromId, std::int64_t endId,
                                                bool* walked) {
    if (prefix.empty() || fromId >= endId) {
        return std::nullopt;
    }
    const auto low = lowered(prefix);
    const auto high = aboveEveryStarting(low);
    try {
        const auto bindRange = [&](SQLite::Statement& statement) {
            statement.bind(1, low);
            if (high) {
                statement.bind(2, *high);
            }
        };
        // Few matches: all of them from the index, the lowest id in the range taken here.
        bool few = false;
        std::optional<std::int32_t> found;
        try {
            const auto& n = names();
            SQLite::Statement matches(database, "SELECT " + n.id + " FROM " + n.table +
                                                    " INDEXED BY " + n.keyIndex + " WHERE " +
                                                    startsWith(n.key, high.has_value()) +
                                                    " LIMIT " + std::to_string(IndexedMatches + 1));
            bindRange(matches);
            int seen = 0;
            while (matches.executeStep()) {
                ++seen;
                const std::int64_t id = matches.getColumn(0).getInt64();
                if (id >= fromId && id < endId && (!found || id < *found)) {
                    found = static_cast<std::int32_t>(id);
                }
            }
            few = seen <= IndexedMatches;
        } catch (const SQLite::Exception&) {
            // No index (a file that could not take it): the search in id order answers.
        }
        if (few) {
            return found;
        }
        // Many matches: the next one in id order is near.
        if (walked) {
            *walked = true;
        }
        const auto& n = names();
        SQLite::Statement next(database, "SELECT " + n.id + " FROM " + n.table + " WHERE " + n.id +
                                             " >= ?3 AND " + n.id + " < ?4 AND " +
                                             startsWith("+" + n.key, high.has_value()) +
                                             " ORDER BY " + n.id + " LIMIT 1");
        bindRange(next);
        next.bind(3, fromId);
        next.bind(4, endId);
        if (next.executeStep()) {
            return static_cast<std::int32_t>(next.getColumn(0).getInt64());
        }
        return std::nullopt;
    } catch (const SQLite::Exception& e) {
        fail(e);
    }
}

std::vector<StoredRecord> readRecords(SQLite::Database& database, std::int32_t firstId,
                                      std::int32_t lastId) {
    const auto& properties = StoredRecord::properties();
    const auto& n = names();
    try {
        SQLite::Statement rows(database, "SELECT " + n.columns + " FROM " + n.table + " WHERE " +
                                             n.id + " BETWEEN ? AND ? ORDER BY " + n.id);
        rows.bind(1, firstId);
        rows.bind(2, lastId);
        std::vector<StoredRecord> read;
        while (rows.executeStep()) {
            auto& record = read.emplace_back();
            for (std::size_t i = 0; i < properties.size(); ++i) {
                const auto column = rows.getColumn(static_cast<int>(i));
                const auto& member = properties[i].member;
                using Property = core::Property<StoredRecord>;
                if (auto text = std::get_if<Property::TextMember>(&member)) {
                    record.*(*text) =
                        column.isNull() ? core::Text() : core::Text(column.getString());
                } else {
                    record.*std::get<Property::IntMember>(member) = wholeNumber(column);
                }
            }
        }
        return read;
    } catch (const SQLite::Exception& e) {
        fail(e);
    }
}

namespace {

// Every id on `database`, ascending, each given to `take`: straight through SQLite's own calls,
// as a million ids, each through a column object of the wrapper, cost several times more.
void idsOn(SQLite::Database& database, const std::function<void(std::int32_t)>& take) {
    sqlite3_stmt* prepared = nullptr;
    const auto& n = names();
    const auto sql = "SELECT " + n.id + " FROM " + n.table + " ORDER BY " + n.id;
    if (sqlite3_prepare_v2(database.getHandle(), sql.c_str(), -1, &prepared, nullptr) !=
        SQLITE_OK) {
        throw SQLite::Exception(database.getHandle(), sqlite3_errcode(database.getHandle()));
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> ids(prepared, sqlite3_finalize);
    int stepped = SQLITE_ROW;
    while ((stepped = sqlite3_step(ids.get())) == SQLITE_ROW) {
        const std::int64_t id = sqlite3_column_int64(ids.get(), 0);
        if (id < std::numeric_limits<std::int32_t>::min() ||
            id > std::numeric_limits<std::int32_t>::max()) {
            throw orm::Error("could not read the register: the value of 'id' is out of range",
                             SQLITE_RANGE, SQLITE_RANGE);
        }
        take(static_cast<std::int32_t>(id));
    }
    if (stepped != SQLITE_DONE) {
        throw SQLite::Exception(database.getHandle(), stepped);
    }
}

std::vector<std::int32_t> idsOf(SQLite::Statement& statement) {
    std::vector<std::int32_t> ids;
    while (statement.executeStep()) {
        ids.push_back(wholeNumber(statement.getColumn(0)));
    }
    return ids;
}

} // namespace

namespace {
CountAndFirstIds countAndFirstIdsOn(SQLite::Database& database, std::size_t limit) {
    // Both of one state of the file, however others write meanwhile.
    SQLite::Transaction reading(database);
    CountAndFirstIds read;
    {
        const auto& n = names();
        SQLite::Statement count(database, "SELECT count(*) FROM " + n.table);
        count.executeStep();
        read.count = static_cast<std::size_t>(count.getColumn(0).getInt64());
        SQLite::Statement lowest(database, "SELECT " + n.id + " FROM " + n.table + " ORDER BY " +
                                               n.id + " LIMIT ?");
        lowest.bind(1, static_cast<std::int64_t>(limit));
        read.first = idsOf(lowest);
    }
    reading.commit();
    return read;
}
} // namespace

CountAndFirstIds readCountAndFirstIds(SQLite::Database& database, std::size_t limit) {
    try {
        return countAndFirstIdsOn(database, limit);
    } catch (const SQLite::Exception& e) {
        fail(e);
    }
}

std::function<CountAndFirstIds()> countAndFirstIdsReader(std::string file, std::size_t limit) {
    return [file = std::move(file), limit] {
        try {
            SQLite::Database database(file, SQLite::OPEN_READONLY);
            // Off the UI thread a writer's lock is waited for, not taken for a failure.
            database.setBusyTimeout(WorkerLockWaitMs);
            return countAndFirstIdsOn(database, limit);
        } catch (const SQLite::Exception& e) {
            fail(e);
        }
    };
}

std::function<std::shared_ptr<const RecordListing>()> wholeListingReader(std::string file) {
    return [file = std::move(file)] {
        try {
            SQLite::Database database(file, SQLite::OPEN_READONLY);
            // Off the UI thread a writer's lock is waited for, not taken for a failure.
            database.setBusyTimeout(WorkerLockWaitMs);
            RecordListing::Builder listing;
            idsOn(database, [&](std::int32_t id) { listing.add(id); });
            return listing.finish();
        } catch (const SQLite::Exception& e) {
            fail(e);
        }
    };
}

} // namespace records::detail
