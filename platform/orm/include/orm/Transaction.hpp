#pragma once
// A transaction bound to a scope: begun when made, kept only by commit(), undone when it ends
// any other way (an error, an early return), so no path can leave one open.
#include "orm/Connection.hpp"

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
    bool open_ = true;
};

} // namespace orm
