#pragma once
// What the parts of a connection share: its open database and how a failure of it is told.
#include "orm/Connection.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orm {

struct Connection::State {
    std::filesystem::path path;
    std::shared_ptr<SQLite::Database> database;
    std::chrono::milliseconds busyTimeout{0};
    std::function<bool()> lockWait; // the platform's, when it replaces the timed wait

    SQLite::Database& open() const;
    // "cannot <action> the table <table> of <path>"
    std::string about(std::string_view action, const detail::Mapping& mapping) const;
};

[[noreturn]] void fail(const std::string& context, const SQLite::Exception& e);
[[noreturn]] void failSystem(const std::string& what, int error);

} // namespace orm
