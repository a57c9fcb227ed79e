#include "orm/Platform.hpp"

#include "orm/Error.hpp"

#include <sqlite3.h>

namespace orm {

// A briefly held lock (another program's write) is waited out; a longer one ends in an error
// instead of a frozen screen.
constexpr std::chrono::milliseconds DefaultBusyTimeout{1000};

Platform::Platform() : busyTimeout_(DefaultBusyTimeout) {
    if (int result = sqlite3_initialize(); result != SQLITE_OK) {
        throw Error(std::string("cannot start the database engine: ") + sqlite3_errstr(result),
                    result, result);
    }
}

} // namespace orm
