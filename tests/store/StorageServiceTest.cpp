/*
 * Checks where the storage service puts the database and that it does the work once. The folder
 * must be the documents folder joined with the two folder segments, and both it and the platform
 * object are made on the first request and then handed back unchanged. The shared lookup yields
 * one IosStoragePlatformService, which stores use for the database file. Launching the app
 * resolves the service but creates nothing under the documents folder.
 */
#include "StoreSandbox.hpp"

#include <app/IosStoragePlatformService.hpp>
#include <records/LocalStore.hpp>

#include <filesystem>

namespace {

using app::IosStoragePlatformService;
using records::StoragePlatformService;

class StorageServiceTest : public storetest::StoreSandbox {};

TEST_F(StorageServiceTest, TheFolderIsTheDocumentsFolderThenTheTwoSegments) {
    IosStoragePlatformService service;
    // The expected string is joined with the platform's own separator, so it compares equal to a
    // path built by the service on this system.
    const char separator = std::filesystem::path::preferred_separator;
    EXPECT_EQ(service.databaseFolder(), ios::documentsFolder().string() + separator +
                                            std::string(res::DatabaseFolderSegments[0]) +
                                            separator +
                                            std::string(res::DatabaseFolderSegments[1]));
}

TEST_F(StorageServiceTest, TheFolderIsComputedOnceAndKept) {
    IosStoragePlatformService service;
    const std::string first = service.databaseFolder();
    // A second request that asked the platform again would land in this other data home.
    support::TempFolder otherHome;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): no other thread reads the environment here
    ::setenv("XDG_DATA_HOME", otherHome.path().c_str(), 1);
    // Changing XDG_DATA_HOME after the first call must not move the folder, and nothing may appear
    // in the other home.
    EXPECT_EQ(service.databaseFolder(), first);
    EXPECT_TRUE(std::filesystem::is_empty(otherHome.path()));
}

TEST_F(StorageServiceTest, ThePlatformObjectIsMadeOnceAndKept) {
    IosStoragePlatformService service;
    orm::Platform& first = service.storagePlatform();
    EXPECT_EQ(&service.storagePlatform(), &first);
}

TEST_F(StorageServiceTest, EveryLookupYieldsTheOneSharedIosService) {
    // Two requests through the shared lookup must return the same address, so there is a single
    // instance.
    auto& first = toolkit::DependencyLookup::get<StoragePlatformService>(toolkit::Lookup::shared);
    auto& second = toolkit::DependencyLookup::get<StoragePlatformService>(toolkit::Lookup::shared);
    EXPECT_EQ(&first, &second);
    EXPECT_NE(dynamic_cast<IosStoragePlatformService*>(&first), nullptr);

    // Stores use that instance: its kept folder is where they put the database.
    records::LocalStore store;
    store.close();
    // The store made its file under the folder the shared instance kept, which ties stores to that
    // one instance.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(first.databaseFolder()) /
                                        res::DatabaseFileName));
}

TEST(StorageServiceLaunchTest, TheLaunchDeclaresTheServiceAndTouchesNoDatabase) {
    support::AppDriver app;
    auto& service = toolkit::DependencyLookup::get<StoragePlatformService>();
    EXPECT_NE(dynamic_cast<IosStoragePlatformService*>(&service), nullptr);
    // Only the first segment is checked: if it does not exist, nothing beneath it was created
    // either.
    const auto segments = ios::documentsFolder() / res::DatabaseFolderSegments[0];
    EXPECT_FALSE(std::filesystem::exists(segments)) << "no database work happens at launch";
}

} // namespace
