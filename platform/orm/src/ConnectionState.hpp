#pragma once
// What the parts of a connection share: its open database, how a failure of it is told, and the
// helpers more than one part uses.
#include "orm/Connection.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace orm {

struct Connection::State {
    std::filesystem::path path;
    std::shared_ptr<SQLite::Database> database;
    std::uint64_t device = 0; // of the file opened
    std::chrono::milliseconds busyTimeout{0};
    std::function<bool()> lockWait; // the platform's, when it replaces the timed wait

    SQLite::Database& open() const;
    // "cannot <action> the table <table> of <path>"
    std::string about(std::string_view action, const detail::Mapping& mapping) const;
};

[[noreturn]] void fail(const std::string& context, const SQLite::Exception& e);
[[noreturn]] void failSystem(const std::string& what, int error);

// Binds `values` to the statement's parameters in order; texts are borrowed for its run.
void bindValues(SQLite::Statement& statement, std::span<const detail::Value> values);

// Makes the missing folders of `folder`, each with `permissions` from the start.
void createFolders(const std::filesystem::path& folder, std::filesystem::perms permissions);
// Makes a missing database file with `permissions`; the engine would make it world-readable.
void createFile(const std::filesystem::path& file, std::filesystem::perms permissions);

namespace detail {

std::string selectSql(const Mapping& mapping, const Selection& selection);

} // namespace detail

} // namespace orm
