#pragma once
// The platform object: what every connection of the process shares about how databases are
// opened and protected on this device.
#include <chrono>
#include <filesystem>
#include <functional>

namespace orm {

class Platform {
public:
    Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // How long a statement waits for another connection's lock before it fails.
    std::chrono::milliseconds busyTimeout() const { return busyTimeout_; }
    // Replaces that wait for the connections opened from now on: `wait` is called each time a
    // statement finds the lock held, on the statement's thread, and says whether to try again at
    // once. Tests use it to let the other connection go on at that very moment; an empty one
    // gives back the timed wait.
    void setLockWait(std::function<bool()> wait) { lockWait_ = std::move(wait); }
    const std::function<bool()>& lockWait() const { return lockWait_; }
    // Folders and database files that a connection creates are readable by their owner only:
    // the device's file protection.
    std::filesystem::perms folderPermissions() const { return std::filesystem::perms::owner_all; }
    std::filesystem::perms filePermissions() const {
        return std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    }

private:
    std::chrono::milliseconds busyTimeout_;
    std::function<bool()> lockWait_;
};

} // namespace orm
