/*
 * Opens, closes and writes through one SQLite file using SQLiteCpp and the SQLite C API. The
 * constructor opens the file, makes the missing folders and file only for MakeMissing, then reads
 * the schema so that a file that is not a database fails at once. Every later operation goes
 * through State::open(), which throws once close() has dropped the handle. SQLite exceptions
 * become Error through fail(), prefixed by State::about() with the action, table and path.
 */
#include "orm/Connection.hpp"

#include "ConnectionState.hpp"

#include <sqlite3.h>

#include <limits>
#include <sys/stat.h>
#include <system_error>

namespace orm {
namespace fs = std::filesystem;

// Always throws, keeping SQLite's primary and extended codes beside the message.
void fail(const std::string& context, const SQLite::Exception& e) {
    throw Error(context + ": " + e.what(), e.getErrorCode(), e.getExtendedErrorCode());
}

// A system error number is reported with SQLITE_CANTOPEN as both codes, so it reads like a failed
// open.
void failSystem(const std::string& what, int error) {
    throw Error(what + ": " + std::generic_category().message(error), SQLITE_CANTOPEN,
                SQLITE_CANTOPEN);
}

// Parameters are numbered from 1 and bound in the span's order, so the values must follow the
// statement's placeholders one for one.
void bindValues(SQLite::Statement& statement, std::span<const detail::Value> values) {
    int index = 1;
    for (const auto& value : values) {
        if (auto text = std::get_if<const std::string*>(&value)) {
            // Not copied: the string must outlive the statement's run.
            statement.bindNoCopy(index, **text);
        } else if (auto number = std::get_if<std::int64_t>(&value)) {
            statement.bind(index, *number);
        } else {
            // The null alternative binds SQL NULL.
            statement.bind(index);
        }
        ++index;
    }
}

SQLite::Database& Connection::State::open() const {
    if (!database) {
        throw Error("the connection to " + path.string() + " is closed", SQLITE_MISUSE,
                    SQLITE_MISUSE);
    }
    return *database;
}

std::string Connection::State::about(std::string_view action,
                                     const detail::Mapping& mapping) const {
    return "cannot " + std::string(action) + " the table " + mapping.table + " of " + path.string();
}

Connection::Connection(Platform& platform, fs::path path, Opening opening,
                       std::optional<std::chrono::milliseconds> busyTimeout)
    : state_(std::make_unique<State>()) {
    state_->path = std::move(path);
    // An explicit timeout wins; with none, the platform's applies.
    state_->busyTimeout = busyTimeout.value_or(platform.busyTimeout());
    const auto& file = state_->path;
    const int wait = static_cast<int>(state_->busyTimeout.count());
    auto open = [&](int flags) {
        return std::make_shared<SQLite::Database>(file.string(), flags, wait);
    };
    try {
        try {
            state_->database =
                open(opening == Opening::ReadOnly ? SQLite::OPEN_READONLY : SQLite::OPEN_READWRITE);
        } catch (const SQLite::Exception& e) {
            // Only MakeMissing retries, and only when SQLite could not open the file at all; any
            // other failure goes to the outer catch.
            if (opening != Opening::MakeMissing || e.getErrorCode() != SQLITE_CANTOPEN) {
                throw;
            }
            createFolders(file.parent_path(), platform.folderPermissions());
            createFile(file, platform.filePermissions());
            // The file already exists with owner-only permissions, so SQLite opens it instead of
            // making it with default ones.
            state_->database = open(SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        }
        // The engine reads the file lazily; reading the schema now makes a file that is not a
        // database fail here, untouched.
        SQLite::Statement schema(*state_->database, "SELECT 1 FROM sqlite_master");
        // When stat fails, device keeps its default.
        if (struct stat status{}; ::stat(file.c_str(), &status) == 0) {
            state_->device = static_cast<std::uint64_t>(status.st_dev);
        }
        if (platform.lockWait()) {
            state_->lockWait = platform.lockWait();
            // Installing a busy handler clears the timed wait; returning 1 makes SQLite try again
            // at once, 0 makes the statement fail as busy.
            sqlite3_busy_handler(
                state_->database->getHandle(),
                [](void* state, int) { return static_cast<State*>(state)->lockWait() ? 1 : 0; },
                state_.get());
        }
    } catch (const SQLite::Exception& e) {
        // Dropped before throwing, so a failed constructor leaves no handle open.
        state_->database.reset();
        fail("cannot open the database " + file.string(), e);
    }
}

Connection::~Connection() {
    close();
}

const fs::path& Connection::path() const {
    return state_->path;
}

bool Connection::isOpen() const {
    return state_->database != nullptr;
}

void Connection::close() noexcept {
    // A query still being read keeps the engine's handle until it is dropped; it waits as
    // connections do by default, the replaced wait going with the connection.
    if (state_->database && state_->lockWait) {
        // The handler points into this State, so the timed wait is put back before a handle that
        // may live on elsewhere can call it.
        sqlite3_busy_timeout(state_->database->getHandle(),
                             static_cast<int>(state_->busyTimeout.count()));
    }
    state_->database.reset();
}

int Connection::createTable(const detail::Mapping& mapping, CreateFlags) {
    auto& database = state_->open();
    try {
        // The schema is in memory since the open: looking the table up costs no statement.
        if (sqlite3_table_column_metadata(database.getHandle(), "main", mapping.table.c_str(),
                                          nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr) == SQLITE_OK) {
            // Only the table's existence is checked: a table with other columns is kept as it is.
            return 0;
        }
        database.exec(mapping.createSql);
        return 1;
    } catch (const SQLite::Exception& e) {
        fail(state_->about("create", mapping), e);
    }
}

int Connection::execute(const detail::Mapping& mapping, const std::string& sql,
                        std::span<const detail::Value> values) {
    auto& database = state_->open();
    try {
        SQLite::Statement statement(database, sql);
        bindValues(statement, values);
        // The rows changed, so an update or remove of an identity with no row returns 0.
        return statement.exec();
    } catch (const SQLite::Exception& e) {
        fail(state_->about("write to", mapping), e);
    }
}

std::int32_t Connection::lastInsertedIdentity(const detail::Mapping& mapping) {
    // The connection's last inserted rowid; only the upper bound is checked, e.g. 2147483648
    // throws while the row stays.
    const std::int64_t id = state_->open().getLastInsertRowid();
    if (id > std::numeric_limits<std::int32_t>::max()) {
        throw IdentityOutOfRange(state_->about("write to", mapping) +
                                     ": the row was written, but its identity is out of range",
                                 SQLITE_RANGE, SQLITE_RANGE);
    }
    return static_cast<std::int32_t>(id);
}

void Connection::createIndex(const detail::Mapping& mapping, int column, bool noCase) {
    auto& database = state_->open();
    try {
        database.exec(detail::createIndexSql(mapping, column, noCase));
    } catch (const SQLite::Exception& e) {
        fail(state_->about("index", mapping), e);
    }
}

bool Connection::hasIndex(const detail::Mapping& mapping, int column, bool noCase) {
    auto& database = state_->open();
    try {
        SQLite::Statement found(database,
                                "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
        // Named as createIndex names it, so the noCase index and the plain one are told apart.
        found.bind(1, detail::indexName(mapping, column, noCase));
        return found.executeStep();
    } catch (const SQLite::Exception& e) {
        fail(state_->about("read the indexes of", mapping), e);
    }
}

const detail::Mapping& Connection::identified(const detail::Mapping& mapping) {
    // Identity -1 means R has no integer "id", which is a fault of the type rather than of the
    // file, hence logic_error.
    if (mapping.identity < 0) {
        throw std::logic_error(mapping.table + " has no integer property \"id\" to address rows");
    }
    return mapping;
}

} // namespace orm
