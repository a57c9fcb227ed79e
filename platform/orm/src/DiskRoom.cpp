// Making sure a row could be inserted now, the room it takes on the disk included.
#include "ConnectionState.hpp"
#include "orm/Transaction.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace orm {
namespace fs = std::filesystem;
namespace {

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

} // namespace orm
