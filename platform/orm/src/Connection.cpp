#include "orm/Connection.hpp"

#include "ConnectionState.hpp"
#include "orm/Transaction.hpp"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cxxabi.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orm {
namespace fs = std::filesystem;

namespace detail {
namespace {

std::string quotedIdentifier(std::string_view identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + '"';
}

std::string placeholders(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += i ? ",?" : "?";
    }
    return out;
}

} // namespace

Mapping makeMapping(std::string table, std::vector<Column> columns) {
    Mapping mapping;
    mapping.table = std::move(table);
    mapping.columns = std::move(columns);
    const std::string quotedTable = quotedIdentifier(mapping.table);
    std::string definitions, all, assigned, inserted;
    std::size_t insertedCount = 0;
    for (std::size_t i = 0; i < mapping.columns.size(); ++i) {
        const auto& column = mapping.columns[i];
        const std::string name = quotedIdentifier(column.name);
        const bool identity = column.integer && column.name == "id" && mapping.identity < 0;
        if (identity) {
            mapping.identity = static_cast<int>(i);
        }
        definitions += (i ? ", " : "") + name +
                       (identity         ? " INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL"
                        : column.integer ? " INTEGER"
                                         : " TEXT");
        all += (i ? "," : "") + name;
        if (!identity) {
            assigned += (insertedCount ? "," : "") + name + "=?";
            inserted += (insertedCount ? "," : "") + name;
            ++insertedCount;
        }
    }
    mapping.createSql = "CREATE TABLE IF NOT EXISTS " + quotedTable + " (" + definitions + ")";
    mapping.insertSql = insertedCount ? "INSERT INTO " + quotedTable + " (" + inserted +
                                            ") VALUES (" + placeholders(insertedCount) + ")"
                                      : "INSERT INTO " + quotedTable + " DEFAULT VALUES";
    mapping.selectSql = "SELECT " + all + " FROM " + quotedTable;
    if (mapping.identity >= 0) {
        const std::string id =
            quotedIdentifier(mapping.columns[static_cast<std::size_t>(mapping.identity)].name);
        // A type of nothing but its identity still has a valid (empty) update.
        mapping.updateSql = "UPDATE " + quotedTable + " SET " +
                            (insertedCount ? assigned : id + "=" + id) + " WHERE " + id + "=?";
        mapping.deleteSql = "DELETE FROM " + quotedTable + " WHERE " + id + "=?";
    }
    return mapping;
}

std::string unqualifiedTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (auto colon = name.rfind("::"); colon != std::string::npos) {
        name.erase(0, colon + 2);
    }
    return name;
}

// A query's statement with one column reader per result column, made at the first row: reading
// a row then costs no more than the engine's own column calls.
struct Rows::State {
    std::shared_ptr<SQLite::Database> database;
    SQLite::Statement statement;
    std::vector<SQLite::Column> columns;
    const Mapping* mapping;
    std::string context;

    State(std::shared_ptr<SQLite::Database> db, const std::string& sql, const Mapping& m,
          std::string what)
        : database(std::move(db)), statement(*database, sql), mapping(&m),
          context(std::move(what)) {}
};

Rows::Rows(std::unique_ptr<State> state) : state_(std::move(state)) {}
Rows::Rows(Rows&&) noexcept = default;
Rows& Rows::operator=(Rows&&) noexcept = default;
Rows::~Rows() = default;

bool Rows::next() {
    try {
        if (!state_->statement.executeStep()) {
            return false;
        }
        if (state_->columns.empty()) {
            auto& statement = state_->statement;
            state_->columns.reserve(static_cast<std::size_t>(statement.getColumnCount()));
            for (int i = 0; i < statement.getColumnCount(); ++i) {
                state_->columns.push_back(statement.getColumn(i));
            }
        }
        return true;
    } catch (const SQLite::Exception& e) {
        throw Error(state_->context + ": " + e.what(), e.getErrorCode(), e.getExtendedErrorCode());
    }
}

std::int32_t Rows::integer(int column) const {
    const std::int64_t value = state_->columns[static_cast<std::size_t>(column)].getInt64();
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw Error(state_->context + ": the value of '" +
                        state_->mapping->columns[static_cast<std::size_t>(column)].name +
                        "' is out of range",
                    SQLITE_RANGE, SQLITE_RANGE);
    }
    return static_cast<std::int32_t>(value);
}

void Rows::text(int column, core::Text& into) const {
    const auto& reader = state_->columns[static_cast<std::size_t>(column)];
    if (reader.isNull()) {
        into.reset();
    } else {
        // The pointer first: reading it settles the value's text form, then its length.
        const char* text = reader.getText();
        into.emplace(text, static_cast<std::size_t>(reader.getBytes()));
    }
}

} // namespace detail

void fail(const std::string& context, const SQLite::Exception& e) {
    throw Error(context + ": " + e.what(), e.getErrorCode(), e.getExtendedErrorCode());
}

void failSystem(const std::string& what, int error) {
    throw Error(what + ": " + std::generic_category().message(error), SQLITE_CANTOPEN,
                SQLITE_CANTOPEN);
}

namespace {

// Makes the missing folders of `folder`, each with `permissions` from the start.
void createFolders(const fs::path& folder, fs::perms permissions) {
    if (folder.empty()) {
        return;
    }
    std::error_code error;
    const auto status = fs::status(folder, error);
    if (fs::is_directory(status)) {
        return;
    }
    if (fs::exists(status)) {
        throw Error("cannot create the folder " + folder.string() +
                        ": a file of that name is in the way",
                    SQLITE_CANTOPEN, SQLITE_CANTOPEN);
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        createFolders(folder.parent_path(), permissions);
    }
    if (::mkdir(folder.c_str(), static_cast<mode_t>(permissions)) != 0 && errno != EEXIST) {
        failSystem("cannot create the folder " + folder.string(), errno);
    }
}

// Makes a missing database file with `permissions`; the engine would make it world-readable.
void createFile(const fs::path& file, fs::perms permissions) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(permissions));
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        failSystem("cannot create the database file " + file.string(), errno);
    }
}

// Binds `values` to the statement's parameters in order; texts are borrowed for its run.
void bindValues(SQLite::Statement& statement, std::span<const detail::Value> values) {
    int index = 1;
    for (const auto& value : values) {
        if (auto text = std::get_if<const std::string*>(&value)) {
            statement.bindNoCopy(index, **text);
        } else if (auto number = std::get_if<std::int64_t>(&value)) {
            statement.bind(index, *number);
        } else {
            statement.bind(index);
        }
        ++index;
    }
}

std::int64_t pageCount(SQLite::Database& database) {
    return database.execAndGet("PRAGMA page_count").getInt64();
}

// Takes `bytes` on the disk of `file` and gives them back: the pages a change adds to the file
// are written only when it is kept, so room for them is proven this way, beside the journal the
// change has already written.
void takeRoomFor(const fs::path& file, std::int64_t bytes, const std::string& about) {
    const fs::path room = file.string() + "-room";
    const int fd = ::open(room.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        failSystem(about, errno);
    }
    const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
    ::close(fd);
    ::unlink(room.c_str());
    if (error == ENOSPC) {
        throw Error(about + ": database or disk is full", SQLITE_FULL, SQLITE_FULL);
    }
    if (error != 0) {
        throw Error(about + ": " + std::generic_category().message(error), SQLITE_IOERR,
                    SQLITE_IOERR);
    }
}

} // namespace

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

Connection::Connection(Platform& platform, fs::path path, bool create,
                       std::optional<std::chrono::milliseconds> busyTimeout)
    : state_(std::make_unique<State>()) {
    state_->path = std::move(path);
    state_->busyTimeout = busyTimeout.value_or(platform.busyTimeout());
    const auto& file = state_->path;
    const int wait = static_cast<int>(state_->busyTimeout.count());
    auto open = [&](int flags) {
        return std::make_shared<SQLite::Database>(file.string(), flags, wait);
    };
    try {
        try {
            state_->database = open(SQLite::OPEN_READWRITE);
        } catch (const SQLite::Exception& e) {
            if (!create || e.getErrorCode() != SQLITE_CANTOPEN) {
                throw;
            }
            createFolders(file.parent_path(), platform.folderPermissions());
            createFile(file, platform.filePermissions());
            state_->database = open(SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        }
        // The engine reads the file lazily; reading the schema now makes a file that is not a
        // database fail here, untouched.
        SQLite::Statement schema(*state_->database, "SELECT 1 FROM sqlite_master");
        if (platform.lockWait()) {
            state_->lockWait = platform.lockWait();
            sqlite3_busy_handler(
                state_->database->getHandle(),
                [](void* state, int) { return static_cast<State*>(state)->lockWait() ? 1 : 0; },
                state_.get());
        }
    } catch (const SQLite::Exception& e) {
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
        sqlite3_busy_timeout(state_->database->getHandle(),
                             static_cast<int>(state_->busyTimeout.count()));
    }
    state_->database.reset();
}

void Connection::checkInsert(const detail::Mapping& mapping,
                             std::span<const detail::Value> values) {
    auto& database = state_->open();
    const std::string about = state_->about("write to", mapping);
    Transaction check(*this, Begin::Immediate);
    try {
        const std::int64_t pagesBefore = pageCount(database);
        SQLite::Statement insert(database, mapping.insertSql);
        bindValues(insert, values);
        insert.exec();
        // Every kept change rewrites the first page: it goes into the journal here as well.
        const int version = database.execAndGet("PRAGMA user_version").getInt();
        database.exec("PRAGMA user_version = " + std::to_string(version));
        const std::int64_t added = pageCount(database) - pagesBefore;
        if (added > 0) {
            takeRoomFor(state_->path, added * database.execAndGet("PRAGMA page_size").getInt64(),
                        about);
        }
    } catch (const SQLite::Exception& e) {
        fail(about, e);
    }
    // Undone whether or not it could be made: nothing of the check stays.
    check.rollBack();
}

Connection::FileVersion Connection::fileVersion() {
    auto& database = state_->open();
    const std::string about = "cannot read the version of the database " + state_->path.string();
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(database.getHandle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
            SQLITE_OK ||
        !file || !file->pMethods) {
        throw Error(about, SQLITE_IOERR, SQLITE_IOERR);
    }
    // The file change counter of the database header, big-endian at offset 24.
    unsigned char counter[4] = {};
    if (const int read = file->pMethods->xRead(file, counter, sizeof counter, 24);
        read != SQLITE_OK && read != SQLITE_IOERR_SHORT_READ) {
        throw Error(about, read, read);
    }
    struct stat status {};
    if (::stat(state_->path.c_str(), &status) != 0) {
        failSystem(about, errno);
    }
    FileVersion version;
    version.device = static_cast<std::uint64_t>(status.st_dev);
    version.inode = static_cast<std::uint64_t>(status.st_ino);
    version.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                       static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    version.changes = (std::uint32_t{counter[0]} << 24) | (std::uint32_t{counter[1]} << 16) |
                      (std::uint32_t{counter[2]} << 8) | std::uint32_t{counter[3]};
    return version;
}

int Connection::createTable(const detail::Mapping& mapping, CreateFlags) {
    auto& database = state_->open();
    try {
        // The schema is in memory since the open: looking the table up costs no statement.
        if (sqlite3_table_column_metadata(database.getHandle(), "main", mapping.table.c_str(),
                                          nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr) == SQLITE_OK) {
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
        return statement.exec();
    } catch (const SQLite::Exception& e) {
        fail(state_->about("write to", mapping), e);
    }
}

std::int32_t Connection::lastInsertedIdentity(const detail::Mapping& mapping) {
    const std::int64_t id = state_->open().getLastInsertRowid();
    if (id > std::numeric_limits<std::int32_t>::max()) {
        throw IdentityOutOfRange(state_->about("write to", mapping) +
                                     ": the row was written, but its identity is out of range",
                                 SQLITE_RANGE, SQLITE_RANGE);
    }
    return static_cast<std::int32_t>(id);
}

void Connection::createIndex(const detail::Mapping& mapping, int column) {
    auto& database = state_->open();
    const std::string& name = mapping.columns[static_cast<std::size_t>(column)].name;
    try {
        database.exec("CREATE INDEX IF NOT EXISTS " +
                      detail::quotedIdentifier(mapping.table + "_" + name) + " ON " +
                      detail::quotedIdentifier(mapping.table) + " (" +
                      detail::quotedIdentifier(name) + ")");
    } catch (const SQLite::Exception& e) {
        fail(state_->about("index", mapping), e);
    }
}

detail::Rows Connection::query(const detail::Mapping& mapping, const detail::Selection& selection) {
    state_->open();
    auto column = [&](int index) {
        return detail::quotedIdentifier(mapping.columns[static_cast<std::size_t>(index)].name);
    };
    // Built from column names only; the values are bound. IS matches a missing value too, and
    // BINARY compares texts byte for byte, as an index on the column does.
    std::string sql = mapping.selectSql;
    for (std::size_t i = 0; i < selection.matches.size(); ++i) {
        sql += (i ? " AND " : " WHERE ") + column(selection.matches[i].column) +
               " IS ? COLLATE BINARY";
    }
    if (selection.orderColumn >= 0) {
        sql += " ORDER BY " + column(selection.orderColumn) + " ASC";
    }
    if (selection.firstOnly) {
        sql += " LIMIT 1";
    }
    const std::string context = state_->about("read", mapping);
    try {
        auto rows = std::make_unique<detail::Rows::State>(state_->database, sql, mapping, context);
        int index = 1;
        for (const auto& match : selection.matches) {
            std::visit(
                [&](const auto& value) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::nullptr_t>) {
                        rows->statement.bind(index);
                    } else {
                        rows->statement.bind(index, value);
                    }
                },
                match.value);
            ++index;
        }
        return detail::Rows(std::move(rows));
    } catch (const SQLite::Exception& e) {
        fail(context, e);
    }
}

const detail::Mapping& Connection::identified(const detail::Mapping& mapping) {
    if (mapping.identity < 0) {
        throw std::logic_error(mapping.table + " has no integer property \"id\" to address rows");
    }
    return mapping;
}

} // namespace orm
