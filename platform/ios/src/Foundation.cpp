#include "ios/Foundation.hpp"

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace ios {
namespace fs = std::filesystem;

NSObject::~NSObject() = default;
NSObject* NSObject::init() {
    return this;
}

namespace {
// Raised by each init and lowered by each drain, so openPools reports the pools inited and not yet
// drained.
int pools = 0;
std::map<std::string, NativeClasses::Allocator>& classes() {
    static std::map<std::string, NativeClasses::Allocator> registry;
    return registry;
}
std::string& identifier() {
    static std::string name;
    return name;
}

fs::path ownerOnlyFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        throw std::runtime_error("cannot create folder " + folder.string() + ": " +
                                 error.message());
    }
    // Replaces the whole mode with owner read, write and search, so other users can neither list
    // nor enter the folder.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    return folder;
}
} // namespace

NSAutoreleasePool* NSAutoreleasePool::alloc() {
    return new NSAutoreleasePool();
}
NSAutoreleasePool* NSAutoreleasePool::init() {
    ++pools;
    return this;
}
void NSAutoreleasePool::drain() {
    --pools;
    // The pool deletes itself, so it must have come from alloc and must not be touched after
    // drain.
    delete this;
}
int NSAutoreleasePool::openPools() {
    return pools;
}

void NativeClasses::registerClass(const std::string& name, Allocator allocate) {
    // Registering a name again replaces the earlier allocator.
    classes()[name] = std::move(allocate);
}

std::unique_ptr<NSObject> NativeClasses::alloc(const std::string& name) {
    auto found = classes().find(name);
    if (found == classes().end()) {
        throw std::runtime_error("no native class named '" + name + "'");
    }
    // The allocator runs on every call, so each alloc hands the caller a new object that it owns.
    return found->second();
}

bool NativeClasses::isRegistered(const std::string& name) {
    return classes().count(name) > 0;
}

void setApplicationIdentifier(std::string name) {
    identifier() = std::move(name);
}

fs::path sandboxFolder() {
    fs::path dataHome;
    // An empty variable counts as unset; with only HOME=/home/u the data home is
    // /home/u/.local/share.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        dataHome = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dataHome = fs::path(home) / ".local" / "share";
    } else {
        throw std::runtime_error("neither XDG_DATA_HOME nor HOME is set");
    }
    std::string name = identifier();
    if (name.empty()) {
        std::error_code error;
        // With the error_code overload a failed read gives an empty path, whose file name is
        // empty, so the fallback below applies.
        name = fs::read_symlink("/proc/self/exe", error).filename().string();
        if (name.empty()) {
            name = "application";
        }
    }
    return ownerOnlyFolder(dataHome / name);
}

fs::path documentsFolder() {
    return ownerOnlyFolder(sandboxFolder() / "Documents");
}

} // namespace ios
