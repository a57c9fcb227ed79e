#pragma once
// A connection to one database file, and typed single-record operations derived from a record's
// property description (core/Property.hpp): one table per record type, named after the type,
// one column per property in declaration order. An integer property named "id" is the row's
// identity, assigned by the database on insert and never reused.
#include "orm/Error.hpp"
#include "orm/Platform.hpp"

#include <core/Property.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

namespace orm {

enum class CreateFlags : unsigned { None = 0 };

class Connection;
template <core::Described R> class TableQuery;

namespace detail {

struct Column {
    std::string name;
    bool integer = false;
};

// The statements of one record type, written once from its description.
struct Mapping {
    std::string table;
    std::vector<Column> columns;
    int identity = -1; // index of the identity column, -1 when the type has none
    std::string createSql, insertSql, updateSql, deleteSql, selectSql;
};

Mapping makeMapping(std::string table, std::vector<Column> columns);
std::string unqualifiedTypeName(const std::type_info& type);

template <class R> const Mapping& mappingOf() {
    static const Mapping mapping = [] {
        std::vector<Column> columns;
        for (const auto& property : R::properties()) {
            columns.push_back({std::string(property.name), property.isInteger()});
        }
        return makeMapping(unqualifiedTypeName(typeid(R)), std::move(columns));
    }();
    return mapping;
}

// A value bound to a statement; a text is borrowed for the statement's run.
using Value = std::variant<std::nullptr_t, std::int64_t, const std::string*>;

// The index of the column that `member` is stored in; throws std::invalid_argument for a
// member that is not one of R's properties. `use` says what the member was given for.
template <class R, class M> int columnOf(M R::*member, const char* use) {
    const auto& properties = R::properties();
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (properties[i].is(member)) {
            return static_cast<int>(i);
        }
    }
    throw std::invalid_argument(std::string("the ") + use + " member is not a property of " +
                                mappingOf<R>().table);
}

// What a query asks for, in column indexes and values, never in SQL text: every row, or those
// whose columns hold the given values; in the table's order or by one column; all or the first.
struct Selection {
    struct Match {
        int column;
        std::variant<std::nullptr_t, std::int64_t, std::string> value;
    };
    std::vector<Match> matches;
    int orderColumn = -1;
    bool firstOnly = false;
};

// The rows of a running query, read one at a time.
class Rows {
public:
    Rows(Rows&&) noexcept;
    Rows& operator=(Rows&&) noexcept;
    ~Rows();

    // Steps to the next row; false after the last one.
    bool next();
    std::int32_t integer(int column) const;
    void text(int column, core::Text& into) const;

private:
    friend class orm::Connection;
    struct State;
    explicit Rows(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

template <class R> void readRow(const Rows& rows, R& record) {
    using Property = core::Property<R>;
    const auto& properties = R::properties();
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const auto& member = properties[i].member;
        if (auto text = std::get_if<typename Property::TextMember>(&member)) {
            rows.text(static_cast<int>(i), record.*(*text));
        } else {
            record.*std::get<typename Property::IntMember>(member) =
                rows.integer(static_cast<int>(i));
        }
    }
}

// The record's values in column order; the identity is left out, or moved to the end.
enum class Identity { Omit, Last, Only };
template <class R>
std::vector<Value> valuesOf(const R& record, const Mapping& mapping, Identity identity) {
    using Property = core::Property<R>;
    auto valueAt = [&](std::size_t i) -> Value {
        const auto& member = R::properties()[i].member;
        if (auto text = std::get_if<typename Property::TextMember>(&member)) {
            const auto& value = record.*(*text);
            return value ? Value(&*value) : Value(nullptr);
        }
        return Value(std::int64_t{record.*std::get<typename Property::IntMember>(member)});
    };
    std::vector<Value> values;
    if (identity != Identity::Only) {
        values.reserve(mapping.columns.size());
        for (std::size_t i = 0; i < mapping.columns.size(); ++i) {
            if (static_cast<int>(i) != mapping.identity) {
                values.push_back(valueAt(i));
            }
        }
    }
    if (identity != Identity::Omit) {
        values.push_back(valueAt(static_cast<std::size_t>(mapping.identity)));
    }
    return values;
}

} // namespace detail

class Connection {
public:
    // Opens the database file at `path`. With `create`, a missing file and its missing folders
    // are made, owner-only as the platform says; without it a missing file is an error.
    // `busyTimeout` replaces the platform's wait for a lock held elsewhere.
    Connection(Platform& platform, std::filesystem::path path, bool create = true,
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

    // Makes an index of R's table on the column of `member`, named "<table>_<column>", when it
    // is missing; an existing one is left as it is. Rows are not changed either way. Throws
    // std::invalid_argument for a member that is not one of R's properties.
    template <core::Described R, class M> void createIndex(M R::*member) {
        createIndex(detail::mappingOf<R>(), detail::columnOf(member, "indexed"));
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

    // Which state of its file the connection reads: the file itself (with its last change's time,
    // so that a new file in the place of a removed one is another file) and the change counter
    // that the engine moves on with every committed change of it, from any connection or process.
    // Two equal versions hold the same rows. Read in a transaction, it is the version of every
    // row read there.
    struct FileVersion {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t modified = 0; // nanoseconds
        std::uint32_t changes = 0;
        bool operator==(const FileVersion&) const = default;
    };
    FileVersion fileVersion();

    // What the parts of a connection share; known only inside the layer.
    struct State;

private:
    template <core::Described> friend class TableQuery;
    friend class Transaction;

    int createTable(const detail::Mapping& mapping, CreateFlags flags);
    void createIndex(const detail::Mapping& mapping, int column);
    int execute(const detail::Mapping& mapping, const std::string& sql,
                std::span<const detail::Value> values);
    void checkInsert(const detail::Mapping& mapping, std::span<const detail::Value> values);
    std::int32_t lastInsertedIdentity(const detail::Mapping& mapping);
    detail::Rows query(const detail::Mapping& mapping, const detail::Selection& selection);
    static const detail::Mapping& identified(const detail::Mapping& mapping);

    std::unique_ptr<State> state_;
};

// A query over the rows of R's table: all of them or those that hold given values, optionally
// ordered ascending by one property. It runs when iterated, listed or asked for its first row;
// rows are materialised one at a time through R's setters.
template <core::Described R> class TableQuery {
public:
    explicit TableQuery(Connection& connection) : connection_(&connection) {}

    // Ascending by the property that `member` is; throws std::invalid_argument for a member
    // that is not one of R's properties.
    template <class M> TableQuery orderBy(M R::*member) const {
        TableQuery ordered = *this;
        ordered.selection_.orderColumn = detail::columnOf(member, "ordering");
        return ordered;
    }

    // Only the rows whose property `member` holds exactly `value`: texts compare byte for
    // byte, whatever the column's collation, and a missing text matches only a missing one.
    // Several conditions must all hold. Throws std::invalid_argument for a member that is not
    // one of R's properties.
    TableQuery where(core::Text R::*member, const core::Text& value) const {
        return matching(member, value ? Held(*value) : Held(nullptr));
    }
    TableQuery where(std::int32_t R::*member, std::int32_t value) const {
        return matching(member, Held(std::int64_t{value}));
    }

    // The first row of the query, if there is one; no other row is read.
    std::optional<R> first() const {
        detail::Selection limited = selection_;
        limited.firstOnly = true;
        auto rows = connection_->query(detail::mappingOf<R>(), limited);
        if (!rows.next()) {
            return std::nullopt;
        }
        R record{};
        detail::readRow(rows, record);
        return record;
    }

    // Whether the query has a row; none is read, so a row that would not fit R still counts.
    bool hasRows() const {
        detail::Selection limited = selection_;
        limited.firstOnly = true;
        return connection_->query(detail::mappingOf<R>(), limited).next();
    }

    class iterator {
    public:
        using value_type = R;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        explicit iterator(detail::Rows rows) : rows_(std::move(rows)) { ++*this; }

        const R& operator*() const { return record_; }
        const R* operator->() const { return &record_; }
        iterator& operator++() {
            if (rows_ && rows_->next()) {
                record_ = R{};
                detail::readRow(*rows_, record_);
            } else {
                rows_.reset();
            }
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return !rows_.has_value(); }

    private:
        std::optional<detail::Rows> rows_;
        R record_{};
    };

    iterator begin() const {
        return iterator(connection_->query(detail::mappingOf<R>(), selection_));
    }
    std::default_sentinel_t end() const { return {}; }

    // Reads every row, in order, into the record that `target()` gives for it: rows go straight
    // where they are kept, without a list in between.
    template <class Target> void readInto(Target&& target) const {
        auto rows = connection_->query(detail::mappingOf<R>(), selection_);
        while (rows.next()) {
            R& record = target();
            detail::readRow(rows, record);
        }
    }

    std::vector<R> toList() const {
        std::vector<R> list;
        auto rows = connection_->query(detail::mappingOf<R>(), selection_);
        while (rows.next()) {
            detail::readRow(rows, list.emplace_back());
        }
        return list;
    }

private:
    using Held = decltype(detail::Selection::Match::value);

    template <class M> TableQuery matching(M R::*member, Held value) const {
        TableQuery filtered = *this;
        filtered.selection_.matches.push_back(
            {detail::columnOf(member, "compared"), std::move(value)});
        return filtered;
    }

    Connection* connection_;
    detail::Selection selection_;
};

} // namespace orm
