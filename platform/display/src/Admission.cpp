// Admission: which connections the server accepts, and which it closes to make room for a new one
// while every one is taken.
#include "Admission.hpp"

#include "HttpSession.hpp"
#include "Server.hpp"

#include <boost/beast/core.hpp>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace display::detail {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// How often the server looks again for a connection that may make room while none may.
constexpr auto RoomPoll = 5ms;

} // namespace

void Server::accept() {
    if (closed_) {
        return;
    }
    if (!admission_.mayAccept()) {
        // Nothing may make room yet: look again in a moment, or at once when a connection ends.
        waitingForRoom_ = true;
        room_.expires_after(RoomPoll);
        room_.async_wait([self = shared_from_this()](beast::error_code) {
            self->waitingForRoom_ = false;
            self->accept();
        });
        return;
    }
    acceptor_.async_accept(
        [self = shared_from_this()](beast::error_code error, tcp::socket socket) {
            if (self->closed_) {
                return;
            }
            if (error) {
                // Out of descriptors or the like: try again a little later instead of spinning.
                self->retry_.expires_after(100ms);
                self->retry_.async_wait([self](beast::error_code waitError) {
                    if (!waitError && !self->closed_) {
                        self->accept();
                    }
                });
                return;
            }
            // Room was there when accepting began; should what could make room have changed
            // meanwhile, the new connection still comes in (its request may be there already)
            // and no other is accepted until there is room again.
            self->admission_.makeRoom();
            // States and replies are small and often back to back: each goes out at once.
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(self, std::move(socket))->read();
            self->accept();
        });
}

void Server::remove(Connection& connection) {
    admission_.remove(connection);
    if (waitingForRoom_) {
        // Called from destructors: should the timer fail to cancel, the accept loop still
        // looks again after its poll.
        try {
            room_.cancel();
        } catch (const std::exception&) {
        }
    }
}

void Admission::add(Connection& connection) {
    connection.serial = ++serials_;
    connection.opened = std::chrono::steady_clock::now();
    connections_.insert(&connection);
}

Connection* Admission::leastWanted() const {
    // Slow clients without the token cannot keep a page out, and a flood of them that connect
    // again at once cannot close a browser's connection before its request came in: every new
    // connection has its grace. After it, first to go is the oldest that sent part of a request
    // and stopped. Then the oldest that sent nothing, but only while such are at least half of
    // those without the token: one or two of them are more likely a browser's spare connections,
    // made early to be used later, than a flood. One whose bytes are coming in stays. While none
    // may go, new connections wait to be accepted.
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<std::uint64_t, Connection*>> order; // stalled ones first, then by age
    std::size_t untrusted = 0;
    std::size_t silent = 0;
    for (auto* connection : connections_) {
        if (connection->trusted) {
            continue;
        }
        ++untrusted;
        if (now - connection->opened < FirstBytesGrace) {
            continue;
        }
        if (connection->stalled()) {
            order.emplace_back(connection->serial, connection);
        } else {
            ++silent;
            order.emplace_back(connection->serial + (std::uint64_t{1} << 62), connection);
        }
    }
    std::sort(order.begin(), order.end());
    for (const auto& [rank, connection] : order) {
        if (!connection->stalled() && silent * 2 < untrusted) {
            break;
        }
        if (!connection->arriving()) {
            return connection;
        }
    }
    return nullptr;
}

void Admission::makeRoom() {
    if (connections_.size() < places_) {
        return;
    }
    if (auto* wanted = leastWanted()) {
        connections_.erase(wanted);
        wanted->shutdown();
    }
}

void Admission::closeAll() {
    auto open = connections_; // a shutdown may drop its entry
    for (auto* connection : open) {
        connection->shutdown();
    }
}

} // namespace display::detail
