/*
 * Fills the application's database with numbered plants before the application runs. fillStore
 * points this process at the sandbox under the given data home and reads the database folder from
 * the storage service. It then opens and closes a LocalStore so that the folder, file and table
 * exist, clears the registered services, and appends rows straight into the file with SQLite.
 * appendPlants can also be used alone on a file whose table already exists.
 */
#include "support/StoreFill.hpp"

#include <app/Main.hpp>
#include <ios/Foundation.hpp>
#include <records/LocalStore.hpp>
#include <records/StoragePlatformService.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Dependency.hpp>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>

#include <cstdlib>

namespace support {

std::string fillTag(int number) {
    // The number is zero-padded to six digits, so tags up to 999999 sort in numeric order.
    return fmt::format("PLANT-{:06}", number);
}

void useSandboxOf(const std::filesystem::path& dataHome) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): set before the store is opened, on the only thread
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    // The sandbox is named after the application's executable, not this program's.
    ios::setApplicationIdentifier("plant-register");
    app::registerPlatformServices();
}

void fillStore(const std::filesystem::path& dataHome, int count) {
    useSandboxOf(dataHome);
    auto& service = toolkit::DependencyLookup::get<records::StoragePlatformService>();
    // The path is read while the services are still registered, because they are cleared before
    // the rows are written.
    const auto path = std::filesystem::path(service.databaseFolder()) / res::DatabaseFileName;
    {
        // The folder, the file and the table, as the application makes them.
        records::LocalStore store;
        store.close();
    }
    toolkit::DependencyLookup::clear();
    appendPlants(path, count);
}

void appendPlants(const std::filesystem::path& databaseFile, int count) {
    SQLite::Database database(databaseFile.string(), SQLite::OPEN_READWRITE);
    // Numbering continues after the rows already there. With 10 rows and count 5, n runs from 11
    // to 15.
    const int before = database.execAndGet("SELECT COUNT(*) FROM \"StoredRecord\"").getInt();
    // All rows are committed together. If an insert throws, the uncommitted transaction is rolled
    // back when it goes out of scope.
    SQLite::Transaction transaction(database);
    SQLite::Statement insert(database, "INSERT INTO \"StoredRecord\" (\"keyText\", \"secondText\", "
                                       "\"choiceText\") VALUES (?, ?, ?)");
    for (int n = before + 1; n <= before + count; ++n) {
        const auto family =
            res::ChoiceItemTexts[static_cast<std::size_t>(n - 1) % res::ChoiceItemTexts.size()];
        insert.bind(1, fillTag(n));
        insert.bind(2, fmt::format("Plant {}", n));
        insert.bind(3, std::string(family));
        insert.exec();
        // Resetting lets the same prepared statement be bound and run again for the next row.
        insert.reset();
    }
    transaction.commit();
}

} // namespace support
