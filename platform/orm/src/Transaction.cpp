#include "orm/Transaction.hpp"

#include "ConnectionState.hpp"

#include <sqlite3.h>

namespace orm {

Transaction::Transaction(Connection& connection, Begin begin) : connection_(connection) {
    auto& state = *connection_.state_;
    database_ = state.database;
    try {
        transaction_ = std::make_unique<SQLite::Transaction>(
            state.open(), begin == Begin::Immediate ? SQLite::TransactionBehavior::IMMEDIATE
                                                    : SQLite::TransactionBehavior::DEFERRED);
    } catch (const SQLite::Exception& e) {
        fail("cannot begin " + std::string(begin == Begin::Immediate ? "writing to " : "reading ") +
                 state.path.string(),
             e);
    }
}

Transaction::~Transaction() = default;

void Transaction::commit() {
    auto& state = *connection_.state_;
    try {
        state.open();
        if (!transaction_) {
            throw SQLite::Exception("it was undone already", SQLITE_MISUSE);
        }
        transaction_->commit();
    } catch (const SQLite::Exception& e) {
        fail("cannot keep the changes to " + state.path.string(), e);
    }
}

void Transaction::rollBack() {
    // SQLiteCpp 3.2 undoes only as its transaction ends, and keeps a failure to itself: the
    // engine tells whether one is still open.
    transaction_.reset();
    if (database_ && !sqlite3_get_autocommit(database_->getHandle())) {
        fail("cannot undo the changes to " + connection_.state_->path.string(),
             SQLite::Exception(database_->getHandle()));
    }
}

} // namespace orm
