// Which state of its file a connection reads.
#include "ConnectionState.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <sys/stat.h>

namespace orm {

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

} // namespace orm
