// Which state of its file a connection reads, as the engine itself tells it.
#include "ConnectionState.hpp"

#include <sqlite3.h>

#include <sys/stat.h>

namespace orm {

std::int64_t Connection::dataVersion() {
    auto& database = state_->open();
    try {
        return database.execAndGet("PRAGMA data_version").getInt64();
    } catch (const SQLite::Exception& e) {
        fail("cannot read the version of the database " + state_->path.string(), e);
    }
}

bool Connection::hasMoved() {
    auto& database = state_->open();
    // The engine compares the inode it holds open with the one at the path; the device is
    // compared here, as an inode number means nothing on another one.
    int moved = 0;
    if (sqlite3_file_control(database.getHandle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) !=
            SQLITE_OK ||
        moved) {
        return true;
    }
    struct stat status {};
    return ::stat(state_->path.c_str(), &status) != 0 ||
           static_cast<std::uint64_t>(status.st_dev) != state_->device;
}

} // namespace orm
