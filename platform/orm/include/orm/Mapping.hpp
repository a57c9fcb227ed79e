#pragma once
// How a record type maps onto a table, derived from its property description
// (core/Property.hpp), and the rows a query reads into records. Used through Connection.hpp.
#include <core/Property.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>
#include <vector>

namespace orm {

class Connection;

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
// `identifier` as SQL names a table, column or index, whatever it holds.
std::string quotedIdentifier(std::string_view identifier);
// The index of `mapping`'s table on `column`, named "<table>_<column>"; with `noCase`, ASCII
// letters of either case compare alike in it, and its name ends in "_nocase".
std::string indexName(const Mapping& mapping, int column, bool noCase = false);
// The statement that makes that index when it is missing.
std::string createIndexSql(const Mapping& mapping, int column, bool noCase = false);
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
// whose columns hold the given values or lie in given ranges; in the table's order or by one
// column; all or the first few; whole rows, their identities or their count.
struct Selection {
    struct Match {
        int column;
        std::variant<std::nullptr_t, std::int64_t, std::string> value;
    };
    // The column's values from `low` on and below `high` (none: no bound above); texts compared
    // with ASCII letters of either case alike when `noCase`.
    struct Range {
        int column;
        std::variant<std::int64_t, std::string> low;
        std::optional<std::variant<std::int64_t, std::string>> high;
        bool noCase = false;
    };
    // How the engine finds the rows: as it plans; through the index of the first range's
    // column (of its collation); or in the order asked, that column's index left aside.
    enum class Path { AsPlanned, ThroughIndex, InOrder };
    enum class Reading { Rows, Identities, Count };

    std::vector<Match> matches;
    std::vector<Range> ranges;
    int orderColumn = -1;
    std::int64_t limit = -1; // none
    Path path = Path::AsPlanned;
    Reading reading = Reading::Rows;
};

// The range of texts of `column` that start with `prefix`; with `noCase`, ASCII letters of either
// case alike.
Selection::Range prefixRange(int column, std::string_view prefix, bool noCase);

// The rows of a running query, read one at a time.
class Rows {
public:
    Rows(Rows&&) noexcept;
    Rows& operator=(Rows&&) noexcept;
    ~Rows();

    // Steps to the next row; false after the last one.
    bool next();
    std::int32_t integer(int column) const;
    // A count, or another number that is not a record's value.
    std::int64_t number(int column) const;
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

} // namespace orm
