#include "records/LocalStore.hpp"

#include "records/StoragePlatformService.hpp"

#include <orm/Connection.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Dependency.hpp>

#include <filesystem>

namespace records {

LocalStore::LocalStore() {
    auto& service = toolkit::DependencyLookup::get<StoragePlatformService>(toolkit::Lookup::shared);
    auto& platform = service.storagePlatform();
    const std::string folder = service.databaseFolder();
    const auto path = std::filesystem::path(folder) / res::DatabaseFileName;
    connection = std::make_unique<orm::Connection>(platform, path, true);
    connection->createTable<StoredRecord>(orm::CreateFlags::None);
    try {
        connection->createIndex(&StoredRecord::keyText);
    } catch (const orm::Error&) {
        // A database that cannot be written just now (read-only, locked, full) is still used
        // as before: finding stays right without the index, and a later store adds it.
    }
}

LocalStore::~LocalStore() {
    close();
}

std::int32_t LocalStore::insertRecord(StoredRecord& record) {
    return connection->insert(record);
}

std::int32_t LocalStore::updateRecord(const StoredRecord& record) {
    return connection->update(record);
}

std::int32_t LocalStore::deleteRecord(const StoredRecord& record) {
    return connection->remove(record);
}

std::optional<StoredRecord> LocalStore::findRecord(const core::Text& key) {
    return connection->table<StoredRecord>()
        .where(&StoredRecord::keyText, key)
        .orderBy(&StoredRecord::id)
        .first();
}

bool LocalStore::holdsSameRecord(const StoredRecord& record) {
    return connection->table<StoredRecord>()
        .where(&StoredRecord::keyText, record.keyText)
        .where(&StoredRecord::secondText, record.secondText)
        .where(&StoredRecord::choiceText, record.choiceText)
        .hasRows();
}

std::vector<StoredRecord> LocalStore::listRecords() {
    return connection->table<StoredRecord>().orderBy(&StoredRecord::id).toList();
}

void LocalStore::checkInsert(const StoredRecord& record) {
    connection->checkInsert(record);
}

void LocalStore::close() {
    connection->close();
}

} // namespace records
