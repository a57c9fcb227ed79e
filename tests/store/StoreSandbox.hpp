#pragma once
// A fresh application sandbox per test, with the iOS platform services declared as at launch.
#include "support/AppDriver.hpp"
#include "support/Plants.hpp"

#include <app/Main.hpp>
#include <core/UiLoop.hpp>
#include <ios/Foundation.hpp>
#include <records/StoragePlatformService.hpp>
#include <records/StoredRecord.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Dependency.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

namespace storetest {

class StoreSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): set before the test starts any thread
        ::setenv("XDG_DATA_HOME", sandbox.path().c_str(), 1);
        app::registerPlatformServices();
    }
    void TearDown() override {
        // Drops what stores keep between uses (the shared listing and its open connection).
        core::UiLoop::reset();
        toolkit::DependencyLookup::clear();
    }

    // A new launch on the same files: the register read anew.
    void relaunch() {
        StoreSandbox::TearDown();
        app::registerPlatformServices();
    }

    // Where the store keeps its folder and file.
    static std::filesystem::path databaseFolder() {
        return ios::documentsFolder() / res::DatabaseFolderSegments[0] /
               res::DatabaseFolderSegments[1];
    }
    static std::filesystem::path databasePath() { return databaseFolder() / res::DatabaseFileName; }
    // The platform object that every store opens its file with.
    static orm::Platform& storePlatform() {
        return toolkit::DependencyLookup::get<records::StoragePlatformService>(
                   toolkit::Lookup::shared)
            .storagePlatform();
    }

    support::TempFolder sandbox;
};

using support::plant;

// Every field, for comparing whole records.
inline auto fields(const records::StoredRecord& r) {
    return std::make_tuple(r.id, r.keyText, r.secondText, r.choiceText, r.extraText1, r.extraText2,
                           r.extraText3, r.extraText4);
}

} // namespace storetest
