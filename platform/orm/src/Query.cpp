// Queries and the rows they read.
#include "ConnectionState.hpp"

#include <sqlite3.h>

#include <limits>

namespace orm {
namespace detail {

// A query's statement with one column reader per result column, made at the first row: reading
// a row then costs no more than the engine's own column calls.
struct Rows::State {
    std::shared_ptr<SQLite::Database> database;
    SQLite::Statement statement;
    std::vector<SQLite::Column> columns;
    const Mapping* mapping;
    std::string context;

    State(std::shared_ptr<SQLite::Database> db, const std::string& sql, const Mapping& m,
          std::string what)
        : database(std::move(db)), statement(*database, sql), mapping(&m),
          context(std::move(what)) {}
};

Rows::Rows(std::unique_ptr<State> state) : state_(std::move(state)) {}
Rows::Rows(Rows&&) noexcept = default;
Rows& Rows::operator=(Rows&&) noexcept = default;
Rows::~Rows() = default;

bool Rows::next() {
    try {
        if (!state_->statement.executeStep()) {
            return false;
        }
        if (state_->columns.empty()) {
            auto& statement = state_->statement;
            state_->columns.reserve(static_cast<std::size_t>(statement.getColumnCount()));
            for (int i = 0; i < statement.getColumnCount(); ++i) {
                state_->columns.push_back(statement.getColumn(i));
            }
        }
        return true;
    } catch (const SQLite::Exception& e) {
        throw Error(state_->context + ": " + e.what(), e.getErrorCode(), e.getExtendedErrorCode());
    }
}

std::int32_t Rows::integer(int column) const {
    const std::int64_t value = state_->columns[static_cast<std::size_t>(column)].getInt64();
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw Error(state_->context + ": the value of '" + state_->statement.getColumnName(column) +
                        "' is out of range",
                    SQLITE_RANGE, SQLITE_RANGE);
    }
    return static_cast<std::int32_t>(value);
}

std::int64_t Rows::number(int column) const {
    return state_->columns[static_cast<std::size_t>(column)].getInt64();
}

void Rows::text(int column, core::Text& into) const {
    const auto& reader = state_->columns[static_cast<std::size_t>(column)];
    if (reader.isNull()) {
        into.reset();
    } else {
        // The pointer first: reading it settles the value's text form, then its length.
        const char* text = reader.getText();
        into.emplace(text, static_cast<std::size_t>(reader.getBytes()));
    }
}

} // namespace detail

detail::Rows Connection::query(const detail::Mapping& mapping, const detail::Selection& selection) {
    state_->open();
    const std::string context = state_->about("read", mapping);
    try {
        auto rows = std::make_unique<detail::Rows::State>(
            state_->database, detail::selectSql(mapping, selection), mapping, context);
        int index = 1;
        const auto bind = [&](const auto& value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::nullptr_t>) {
                rows->statement.bind(index++);
            } else {
                rows->statement.bind(index++, value);
            }
        };
        for (const auto& match : selection.matches) {
            std::visit(bind, match.value);
        }
        for (const auto& range : selection.ranges) {
            std::visit(bind, range.low);
            if (range.high) {
                std::visit(bind, *range.high);
            }
        }
        return detail::Rows(std::move(rows));
    } catch (const SQLite::Exception& e) {
        fail(context, e);
    }
}

} // namespace orm
