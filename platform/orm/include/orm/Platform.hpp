#pragma once
// The platform object: what every connection of the process shares about how databases are
// opened and protected on this device.
#include <chrono>
#include <filesystem>

namespace orm {

class Platform {
public:
    Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // How long a statement waits for another connection's lock before it fails.
    std::chrono::milliseconds busyTimeout() const { return busyTimeout_; }
    // Folders and database files that a connection creates are readable by their owner only:
    // the device's file protection.
    std::filesystem::perms folderPermissions() const { return std::filesystem::perms::owner_all; }
    std::filesystem::perms filePermissions() const {
        return std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    }

private:
    std::chrono::milliseconds busyTimeout_;
};

} // namespace orm
