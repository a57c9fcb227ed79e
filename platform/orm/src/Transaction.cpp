#include "orm/Transaction.hpp"

#include "ConnectionState.hpp"

#include <sqlite3.h>

namespace orm {
namespace {

// Whether a transaction is open: the engine ends one itself after some failures (a full disk).
bool inTransaction(const Connection::State& state) {
    return state.database && !sqlite3_get_autocommit(state.database->getHandle());
}

} // namespace

Transaction::Transaction(Connection& connection, Begin begin) : connection_(connection) {
    auto& state = *connection_.state_;
    auto& database = state.open();
    try {
        database.exec(begin == Begin::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    } catch (const SQLite::Exception& e) {
        fail("cannot begin " + std::string(begin == Begin::Immediate ? "writing to " : "reading ") +
                 state.path.string(),
             e);
    }
}

Transaction::~Transaction() {
    if (!open_) {
        return;
    }
    try {
        rollBack();
    } catch (const Error&) {
        // Nothing of it is kept either way: the engine undoes it when the connection closes.
    }
}

void Transaction::commit() {
    auto& state = *connection_.state_;
    try {
        state.open().exec("COMMIT");
        open_ = false;
    } catch (const SQLite::Exception& e) {
        fail("cannot keep the changes to " + state.path.string(), e);
    }
}

void Transaction::rollBack() {
    auto& state = *connection_.state_;
    open_ = false;
    if (!inTransaction(state)) {
        return;
    }
    try {
        state.database->exec("ROLLBACK");
    } catch (const SQLite::Exception& e) {
        fail("cannot undo the changes to " + state.path.string(), e);
    }
}

} // namespace orm
