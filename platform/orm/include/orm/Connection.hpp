#pragma once
// A connection to one database file, and typed single-record operations derived from a record's
// property description (core/Property.hpp): one table per record type, named after the type,
// one column per property in declaration order. An integer property named "id" is the row's
// identity, assigned by the database on insert and never reused.
#include "orm/Error.hpp"
#include "orm/Mapping.hpp"
#include "orm/Platform.hpp"

#include <core/Property.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace orm {

enum class CreateFlags : unsigned { None = 0 };

// How a connection opens its file.
enum class Opening {
    MakeMissing, // a missing file and its missing folders are made, owner-only
    Existing,    // a missing file is an error
    ReadOnly,    // an existing file, never written through this connection
};

template <core::Described R> class TableQuery;

class Connection {
public:
    // Opens the database file at `path` as `opening` says; made, it is owner-only as the
    // platform says. `busyTimeout` replaces the platform's wait for a lock held elsewhere.
    Connection(Platform& platform, std::filesystem::path path,
               Opening opening = Opening::MakeMissing,
               std::optional<std::chrono::milliseconds> busyTimeout = std::nullopt);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::filesystem::path& path() const;
    bool isOpen() const;

    // Makes the table of R when it is missing; an existing table is left as it is.
    // Returns 1 when the table was made, 0 when it was there.
    template <core::Described R> int createTable(CreateFlags flags = CreateFlags::None) {
        return createTable(detail::mappingOf<R>(), flags);
    }

    // Whether the file has the index that createIndex(member, noCase) makes.
    template <core::Described R, class M> bool hasIndex(M R::*member, bool noCase = false) {
        return hasIndex(detail::mappingOf<R>(), detail::columnOf(member, "indexed"), noCase);
    }

    // Makes an index of R's table on the column of `member`, named "<table>_<column>", when it
    // is missing; an existing one is left as it is. Rows are not changed either way. With
    // `noCase`, ASCII letters of either case compare alike in it, and "_nocase" ends its name.
    // Throws std::invalid_argument for a member that is not one of R's properties.
    template <core::Described R, class M> void createIndex(M R::*member, bool noCase = false) {
        createIndex(detail::mappingOf<R>(), detail::columnOf(member, "indexed"), noCase);
    }

    // Inserts the record as a new row; its identity is assigned and stored into it.
    // Returns the rows affected. Throws IdentityOutOfRange when the row was written but its
    // identity does not fit the record's member, and Error when nothing was written.
    template <core::Described R> int insert(R& record) {
        const auto& mapping = detail::mappingOf<R>();
        int changes = execute(mapping, mapping.insertSql,
                              detail::valuesOf(record, mapping, detail::Identity::Omit));
        if (mapping.identity >= 0) {
            using Property = core::Property<R>;
            record.*std::get<typename Property::IntMember>(
                        R::properties()[static_cast<std::size_t>(mapping.identity)].member) =
                lastInsertedIdentity(mapping);
        }
        return changes;
    }

    // Writes the record over the row of the same identity. Returns the rows affected.
    template <core::Described R> int update(const R& record) {
        const auto& mapping = identified(detail::mappingOf<R>());
        return execute(mapping, mapping.updateSql,
                       detail::valuesOf(record, mapping, detail::Identity::Last));
    }

    // Deletes the row of the record's identity. Returns the rows affected.
    template <core::Described R> int remove(const R& record) {
        const auto& mapping = identified(detail::mappingOf<R>());
        return execute(mapping, mapping.deleteSql,
                       detail::valuesOf(record, mapping, detail::Identity::Only));
    }

    // All rows of R's table, unfiltered.
    template <core::Described R> TableQuery<R> table() { return TableQuery<R>(*this); }

    // Closes the connection; closing again does nothing.
    void close() noexcept;

    // Makes sure the record could be inserted now: it is inserted and the insert undone at once,
    // which needs what the real insert needs (the write lock, a journal beside the file with the
    // pages it changes); the pages it adds to the file are taken on the disk for a moment, since
    // they reach the file only when a change is kept. Nothing of it stays, not even an identity.
    // Throws Error when it could not be inserted.
    template <core::Described R> void checkInsert(const R& record) {
        const auto& mapping = detail::mappingOf<R>();
        checkInsert(mapping, detail::valuesOf(record, mapping, detail::Identity::Omit));
    }

    // A number that changes whenever another connection, of this process or another, commits a
    // change to the file, whatever its journal mode; this connection's own commits leave it as
    // it is. Read in a transaction, it is that of every row read there; read in a write
    // transaction, it is also that of the file after its commit, until another connection
    // commits. Numbers of different connections are not comparable.
    std::int64_t dataVersion();
    // Whether the file this connection reads is no longer the one at its path: removed, or
    // another file moved over it. Such a connection goes on reading the old file.
    bool hasMoved();

    // What the parts of a connection share; known only inside the layer.
    struct State;

private:
    template <core::Described> friend class TableQuery;
    friend class Transaction;

    int createTable(const detail::Mapping& mapping, CreateFlags flags);
    void createIndex(const detail::Mapping& mapping, int column, bool noCase);
    bool hasIndex(const detail::Mapping& mapping, int column, bool noCase);
    int execute(const detail::Mapping& mapping, const std::string& sql,
                std::span<const detail::Value> values);
    void checkInsert(const detail::Mapping& mapping, std::span<const detail::Value> values);
    std::int32_t lastInsertedIdentity(const detail::Mapping& mapping);
    detail::Rows query(const detail::Mapping& mapping, const detail::Selection& selection);
    static const detail::Mapping& identified(const detail::Mapping& mapping);

    std::unique_ptr<State> state_;
};

} // namespace orm

// Connection::table<R>() gives one; every user of a connection may query.
#include "orm/TableQuery.hpp" // IWYU pragma: export
