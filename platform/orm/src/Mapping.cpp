// The SQL of a record type, written once from its property description.
#include "ConnectionState.hpp"

#include <cstdlib>
#include <cxxabi.h>

namespace orm::detail {
namespace {

std::string placeholders(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += i ? ",?" : "?";
    }
    return out;
}

} // namespace

std::string quotedIdentifier(std::string_view identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + '"';
}

std::string indexName(const Mapping& mapping, int column, bool noCase) {
    return mapping.table + "_" + mapping.columns.at(static_cast<std::size_t>(column)).name +
           (noCase ? "_nocase" : "");
}

std::string createIndexSql(const Mapping& mapping, int column, bool noCase) {
    return "CREATE INDEX IF NOT EXISTS " + quotedIdentifier(indexName(mapping, column, noCase)) +
           " ON " + quotedIdentifier(mapping.table) + " (" +
           quotedIdentifier(mapping.columns.at(static_cast<std::size_t>(column)).name) +
           (noCase ? " COLLATE NOCASE)" : ")");
}

Mapping makeMapping(std::string table, std::vector<Column> columns) {
    Mapping mapping;
    mapping.table = std::move(table);
    mapping.columns = std::move(columns);
    const std::string quotedTable = quotedIdentifier(mapping.table);
    std::string definitions, all, assigned, inserted;
    std::size_t insertedCount = 0;
    for (std::size_t i = 0; i < mapping.columns.size(); ++i) {
        const auto& column = mapping.columns[i];
        const std::string name = quotedIdentifier(column.name);
        const bool identity = column.integer && column.name == "id" && mapping.identity < 0;
        if (identity) {
            mapping.identity = static_cast<int>(i);
        }
        definitions += (i ? ", " : "") + name +
                       (identity         ? " INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL"
                        : column.integer ? " INTEGER"
                                         : " TEXT");
        all += (i ? "," : "") + name;
        if (!identity) {
            assigned += (insertedCount ? "," : "") + name + "=?";
            inserted += (insertedCount ? "," : "") + name;
            ++insertedCount;
        }
    }
    mapping.createSql = "CREATE TABLE IF NOT EXISTS " + quotedTable + " (" + definitions + ")";
    mapping.insertSql = insertedCount ? "INSERT INTO " + quotedTable + " (" + inserted +
                                            ") VALUES (" + placeholders(insertedCount) + ")"
                                      : "INSERT INTO " + quotedTable + " DEFAULT VALUES";
    mapping.selectSql = "SELECT " + all + " FROM " + quotedTable;
    if (mapping.identity >= 0) {
        const std::string id =
            quotedIdentifier(mapping.columns[static_cast<std::size_t>(mapping.identity)].name);
        // A type of nothing but its identity still has a valid (empty) update.
        mapping.updateSql = "UPDATE " + quotedTable + " SET " +
                            (insertedCount ? assigned : id + "=" + id) + " WHERE " + id + "=?";
        mapping.deleteSql = "DELETE FROM " + quotedTable + " WHERE " + id + "=?";
    }
    return mapping;
}

std::string unqualifiedTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (auto colon = name.rfind("::"); colon != std::string::npos) {
        name.erase(0, colon + 2);
    }
    return name;
}

Selection::Range prefixRange(int column, std::string_view prefix, bool noCase) {
    std::string low(prefix);
    if (noCase) {
        for (auto& c : low) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
    }
    // The first text above every one that starts so: the last byte that can grow, grown. Lowered
    // texts hold no capitals, so under NOCASE '[' follows '@' ('A' would compare as 'a').
    std::string high = low;
    while (!high.empty() && static_cast<unsigned char>(high.back()) == 0xff) {
        high.pop_back();
    }
    Selection::Range range{column, std::move(low), std::nullopt, noCase};
    if (!high.empty()) {
        auto& last = high.back();
        last =
            noCase && last == '@' ? '[' : static_cast<char>(static_cast<unsigned char>(last) + 1);
        range.high = std::move(high);
    }
    return range;
}

// The statement of a selection, built from column names only: the values are bound, matches
// first, then each range's bounds. IS matches a missing value too, and BINARY compares texts byte
// for byte, as an index on the column does.
std::string selectSql(const Mapping& mapping, const Selection& selection) {
    auto column = [&](int index) {
        return quotedIdentifier(mapping.columns[static_cast<std::size_t>(index)].name);
    };
    const std::string table = quotedIdentifier(mapping.table);
    std::string sql;
    switch (selection.reading) {
    case Selection::Reading::Rows:
        sql = mapping.selectSql;
        break;
    case Selection::Reading::Identities:
        sql = "SELECT " + column(mapping.identity) + " FROM " + table;
        break;
    case Selection::Reading::Count:
        sql = "SELECT count(*) FROM " + table;
        break;
    }
    const bool throughIndex =
        selection.path == Selection::Path::ThroughIndex && !selection.ranges.empty();
    if (throughIndex) {
        const auto& range = selection.ranges.front();
        sql += " INDEXED BY " + quotedIdentifier(indexName(mapping, range.column, range.noCase));
    }
    bool first = true;
    const auto condition = [&](const std::string& name, std::string_view test,
                               std::string_view collation) {
        sql.append(first ? " WHERE " : " AND ").append(name).append(test).append(collation);
        first = false;
    };
    for (const auto& match : selection.matches) {
        condition(column(match.column), " IS ?", " COLLATE BINARY");
    }
    for (std::size_t i = 0; i < selection.ranges.size(); ++i) {
        const auto& range = selection.ranges[i];
        // A unary plus keeps the engine off the column's index.
        const bool aside = selection.path == Selection::Path::InOrder && i == 0;
        const std::string name = (aside ? "+" : "") + column(range.column);
        const bool text = std::holds_alternative<std::string>(range.low);
        const std::string_view collation = !text          ? ""
                                           : range.noCase ? " COLLATE NOCASE"
                                                          : " COLLATE BINARY";
        condition(name, " >= ?", collation);
        if (range.high) {
            condition(name, " < ?", collation);
        }
    }
    if (selection.orderColumn >= 0) {
        sql += " ORDER BY " + column(selection.orderColumn) + " ASC";
    }
    if (selection.limit >= 0) {
        sql += " LIMIT " + std::to_string(selection.limit);
    }
    return sql;
}

} // namespace orm::detail
