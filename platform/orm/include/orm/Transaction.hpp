#pragma once
// A transaction bound to a scope: begun when made, kept only by commit(), undone when it ends
// any other way (an error, an early return), so no path can leave one open. SQLiteCpp's own does
// the work; this one fails with our Error naming the file, can be undone early, and stays safe
// when its connection is closed before it ends.
#include "orm/Connection.hpp"

#include <memory>

namespace SQLite {
class Database;
class Transaction;
} // namespace SQLite

namespace orm {

// What a transaction takes when it begins.
enum class Begin {
    // Nothing until its first statement; its first read takes a reader's lock, so that
    // everything it reads is one state of the file.
    Deferred,
    // The write lock at once: what it reads stays true until it commits, since no other
    // connection can write in between.
    Immediate,
};

class Transaction {
public:
    // Throws Error when it cannot begin (the file is locked past the wait, or closed).
    explicit Transaction(Connection& connection, Begin begin = Begin::Deferred);
    // Undoes what was not committed; never throws.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Keeps what was done. Throws Error when it could not be kept; it is then undone.
    void commit();
    // Undoes what was done now. Throws Error when it could not be undone.
    void rollBack();

private:
    Connection& connection_;
    // Held to the end: a close() of the connection meanwhile leaves the transaction's database
    // alive for its rollback, which the engine would otherwise do on a freed handle.
    std::shared_ptr<SQLite::Database> database_;
    std::unique_ptr<SQLite::Transaction> transaction_;
};

} // namespace orm
