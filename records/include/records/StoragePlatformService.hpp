#pragma once
// Where the database lives and the platform object that opens it. The platform side declares
// its implementation to the dependency lookup; every store uses the one shared instance.
#include <orm/Platform.hpp>

#include <string>

namespace records {

class StoragePlatformService {
public:
    virtual ~StoragePlatformService() = default;
    virtual orm::Platform& storagePlatform() = 0;
    virtual std::string databaseFolder() = 0;
};

} // namespace records
