#pragma once
// The few Foundation pieces the application touches: objects, the autorelease pool, dictionaries,
// native classes looked up by name, and the sandbox's folders.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ios {

class NSObject {
public:
    virtual ~NSObject();
    // Completes the object's set-up and returns it (`alloc` then `init`).
    virtual NSObject* init();
};

class NSAutoreleasePool : public NSObject {
public:
    static NSAutoreleasePool* alloc();
    NSAutoreleasePool* init() override;
    // Releases the pool itself.
    void drain();
    static int openPools();

private:
    NSAutoreleasePool() = default;
};

using NSDictionary = std::map<std::string, std::string>;

// Native classes by name, as the class runtime knows them.
class NativeClasses {
public:
    using Allocator = std::function<std::unique_ptr<NSObject>()>;
    static void registerClass(const std::string& name, Allocator allocate);
    template <class T> static void registerClass(const std::string& name) {
        registerClass(name, [] { return std::unique_ptr<NSObject>(new T()); });
    }
    // A new, uninitialised instance of the named class; throws when the name is unknown.
    static std::unique_ptr<NSObject> alloc(const std::string& name);
    static bool isRegistered(const std::string& name);
};

// The application's sandbox: <data home>/<application>/, data home being $XDG_DATA_HOME or
// ~/.local/share. Folders are created owner-only on first use.
std::filesystem::path sandboxFolder();
std::filesystem::path documentsFolder();
// The name of the application's sandbox folder (the executable's name unless set).
void setApplicationIdentifier(std::string identifier);

} // namespace ios
