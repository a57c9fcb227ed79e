#pragma once
// Admission: the connections the server holds, and which of them it closes to make room for a
// new one while every place is taken.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>

namespace display::detail {

// A live connection the server closes when it goes away.
class Connection {
public:
    virtual ~Connection() = default;
    virtual void shutdown() = 0;

    // Whether part of a request has been read and the rest has not come: a browser sends its
    // request at once, so this is a slow client.
    virtual bool stalled() const { return false; }
    // Whether bytes have come in that are not read yet: a request about to be read.
    virtual bool arriving() const { return false; }

    // Set once a request on it showed the launch's token for the served Host: from then on it
    // is never closed to make room, and it may wait longer between requests.
    bool trusted = false;
    // Order of arrival: the lowest is the oldest.
    std::uint64_t serial = 0;
    std::chrono::steady_clock::time_point opened;
};

class Admission {
public:
    // How long a new connection is kept from being closed to make room: a browser writes its
    // request a moment after its connection is made, and it may come in more than one piece.
    static constexpr std::chrono::milliseconds FirstBytesGrace{200};

    explicit Admission(std::size_t places) : places_(places) {}

    void add(Connection& connection);
    void remove(Connection& connection) { connections_.erase(&connection); }
    // Whether a new connection may come in now: a place is free, or one may be made.
    bool mayAccept() const { return connections_.size() < places_ || leastWanted(); }
    // Closes the least wanted connection while every place is taken.
    void makeRoom();
    void closeAll();

private:
    // Of those that have not shown the token and are past their grace, the one that makes room
    // for a new one; none when none may.
    Connection* leastWanted() const;

    std::size_t places_;
    std::set<Connection*> connections_;
    std::uint64_t serials_ = 0;
};

} // namespace display::detail
