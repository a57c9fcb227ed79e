#pragma once
// Real faults of the file system for tests of the device's database: a file that cannot be
// written even when the tests run as root, and a small file system that fills up.
#include <cstddef>
#include <filesystem>
#include <string>

namespace support {

// While alive, the calling thread (and the threads it starts meanwhile) obeys file permissions
// even as root: the power to override them is set aside, and given back when dropped. Threads
// started before keep theirs.
class ObeyingPermissions {
public:
    ObeyingPermissions();
    ~ObeyingPermissions();
    ObeyingPermissions(const ObeyingPermissions&) = delete;
    ObeyingPermissions& operator=(const ObeyingPermissions&) = delete;

    // Whether permissions now hold for this thread; when not, why not.
    bool holds() const { return whyNot_.empty(); }
    const std::string& whyNot() const { return whyNot_; }

private:
    bool restore_ = false;
    std::string whyNot_;
};

// A file system of `bytes` (tmpfs) mounted over `folder`, which is made when missing. Only the
// calling thread, and the threads it starts from then on, see it: the mount lives in a mount
// namespace of the thread's own, so nothing of it reaches the rest of the machine. Unmounted
// when dropped. Needs the right to mount.
class SmallFileSystem {
public:
    SmallFileSystem(std::filesystem::path folder, std::size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return whyNot_.empty(); }
    const std::string& whyNot() const { return whyNot_; }

    // Takes up every free byte but `leave` (whole pages of 4 KiB) with a file opened when
    // mounted (any thread may call these), and gives them back.
    void fill(std::size_t leave = 0);
    void release();

private:
    std::filesystem::path folder_;
    int filler_ = -1;
    std::string whyNot_;
};

} // namespace support
