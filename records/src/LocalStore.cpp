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

std::optional<StoredRecord> LocalStore::findRecord(const toolkit::Text& key) {
    for (const auto& record : connection->table<StoredRecord>()) {
        if (record.keyText == key) {
            return record;
        }
    }
    return std::nullopt;
}

std::vector<StoredRecord> LocalStore::listRecords() {
    return connection->table<StoredRecord>().orderBy(&StoredRecord::id).toList();
}

void LocalStore::checkWritable() {
    connection->checkWritable();
}

void LocalStore::close() {
    connection->close();
}

} // namespace records
