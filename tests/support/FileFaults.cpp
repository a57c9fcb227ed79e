/*
 * Produces real file-system faults for tests. One guard drops the calling thread's power, as root,
 * to pass file permissions. Another mounts a size-limited tmpfs in a private mount namespace and
 * keeps a filler file there to use up its room. Both report failure through whyNot_ instead of
 * throwing, so a test can skip when the process lacks the rights. fill and release only make sense
 * on an instance that mounted.
 */
#include "support/FileFaults.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace support {
namespace {

std::string failed(const char* what) {
    // Formats errno straight after the failed call, before anything else can change it.
    return std::string(what) + ": " + std::generic_category().message(errno);
}

struct Capabilities {
    // Version 3 with pid 0 addresses the calling thread and uses two 32-bit data words.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

// The powers that let root pass file permissions.
constexpr unsigned overrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

} // namespace

ObeyingPermissions::ObeyingPermissions() {
    // A process that is not root has no override to drop. restore_ stays false, so the destructor
    // does nothing.
    if (::geteuid() != 0) {
        return; // permissions hold already
    }
    // Capabilities belong to each thread: the raw calls change only the calling one.
    Capabilities caps;
    if (::syscall(SYS_capget, &caps.header, caps.data) != 0) {
        whyNot_ = failed("cannot read this thread's capabilities");
        return;
    }
    // All three capabilities are numbered below 32, so they sit in the first data word. Only the
    // effective set is cleared; the permitted set keeps them for the way back.
    caps.data[0].effective &= ~overrides;
    if (::syscall(SYS_capset, &caps.header, caps.data) != 0) {
        whyNot_ = failed("cannot set aside root's power over file permissions");
        return;
    }
    restore_ = true;
}

ObeyingPermissions::~ObeyingPermissions() {
    if (!restore_) {
        return;
    }
    Capabilities caps;
    if (::syscall(SYS_capget, &caps.header, caps.data) == 0) {
        // Only the overrides that are still permitted are put back.
        caps.data[0].effective |= overrides & caps.data[0].permitted;
        (void)::syscall(SYS_capset, &caps.header, caps.data);
    }
}

SmallFileSystem::SmallFileSystem(std::filesystem::path folder, std::size_t bytes)
    : folder_(std::move(folder)) {
    // Once per thread: a mount namespace of its own whose mounts reach no one else.
    thread_local std::string separated = [] {
        // Being thread_local, the lambda runs once per thread. Its result, empty on success, is
        // reused by every later instance on that thread.
        if (::unshare(CLONE_NEWNS) != 0) {
            return failed("cannot have a mount namespace of this thread's own");
        }
        // Existing mounts are made private recursively. After unshare they may still share
        // propagation with the parent namespace, and the tmpfs mount would then show outside.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return failed("cannot keep this thread's mounts to itself");
        }
        return std::string();
    }();
    if (!separated.empty()) {
        whyNot_ = separated;
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    // For example, bytes 65536 gives the options "size=65536,mode=0700".
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        whyNot_ = failed("cannot mount a small file system");
        return;
    }
    // The filler is opened while the file system still has room; fill and release work only on
    // this descriptor.
    filler_ = ::open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (filler_ < 0) {
        whyNot_ = failed("cannot make the filler file");
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

SmallFileSystem::~SmallFileSystem() {
    if (filler_ >= 0) {
        ::close(filler_);
    }
    if (mounted()) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

void SmallFileSystem::fill(std::size_t leave) {
    const std::vector<char> block(4096, 'f');
    // Whole blocks are written until write returns 0 or fails, which is how a full file system
    // shows.
    while (::write(filler_, block.data(), block.size()) > 0) {
    }
    // The last partial block, byte by byte.
    while (::write(filler_, block.data(), 1) > 0) {
    }
    if (leave > 0) {
        // After filling, the file offset equals the filler's size. For example, with 1 MiB written
        // and leave 8192, the file is cut to 1 MiB minus 8192 and the offset moved there, so a
        // later fill goes on at the end. A leave larger than the file cuts it to 0.
        const auto size = ::lseek(filler_, 0, SEEK_CUR);
        const auto kept =
            size - static_cast<off_t>(std::min(leave, static_cast<std::size_t>(size)));
        if (::ftruncate(filler_, kept) != 0 || ::lseek(filler_, kept, SEEK_SET) != kept) {
            throw std::runtime_error(failed("cannot give room back from the filler file"));
        }
    }
}

void SmallFileSystem::release() {
    // Truncates and also rewinds, so the next fill starts writing at offset 0.
    if (::ftruncate(filler_, 0) != 0 || ::lseek(filler_, 0, SEEK_SET) != 0) {
        throw std::runtime_error(failed("cannot empty the filler file"));
    }
}

} // namespace support
