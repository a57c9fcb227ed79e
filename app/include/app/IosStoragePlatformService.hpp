#pragma once
// The iOS side's storage service: the database folder inside the application's documents
// folder, and the object-relational platform object. Both are made on first use and kept.
#include <core/Property.hpp>
#include <records/StoragePlatformService.hpp>

#include <memory>
#include <string>

namespace app {

class IosStoragePlatformService : public records::StoragePlatformService {
public:
    IosStoragePlatformService();
    ~IosStoragePlatformService() override;

    std::string databaseFolder() override;
    orm::Platform& storagePlatform() override;

private:
    core::Text cachedFolder;
    std::unique_ptr<orm::Platform> cachedPlatform;
};

} // namespace app
