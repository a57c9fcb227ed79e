/*
 * Builds the database folder path and the ORM platform on first request and caches each, so later
 * calls return the same folder text and the same Platform object.
 */
#include "app/IosStoragePlatformService.hpp"

#include <ios/Foundation.hpp>
#include <resources/Resources.hpp>

#include <filesystem>

namespace app {

IosStoragePlatformService::IosStoragePlatformService() = default;
IosStoragePlatformService::~IosStoragePlatformService() = default;

std::string IosStoragePlatformService::databaseFolder() {
    // An empty cached text counts as unset, so the path is rebuilt. With documents "/docs" and
    // segments {"db", "plants"}, the result is "/docs/db/plants".
    if (!cachedFolder || cachedFolder->empty()) {
        // Joined as text, so that each segment is appended whatever it holds.
        std::string folder = ios::documentsFolder().string();
        for (auto segment : res::DatabaseFolderSegments) {
            folder += std::filesystem::path::preferred_separator;
            folder += segment;
        }
        cachedFolder = std::move(folder);
    }
    return *cachedFolder;
}

// The service owns the Platform, so the returned reference stays valid for as long as the service
// lives.
orm::Platform& IosStoragePlatformService::storagePlatform() {
    if (!cachedPlatform) {
        cachedPlatform = std::make_unique<orm::Platform>();
    }
    return *cachedPlatform;
}

} // namespace app
