// Folders and database files made readable by their owner only, from the moment they exist.
#include "ConnectionState.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orm {
namespace fs = std::filesystem;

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

void createFile(const fs::path& file, fs::perms permissions) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(permissions));
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        failSystem("cannot create the database file " + file.string(), errno);
    }
}

} // namespace orm
