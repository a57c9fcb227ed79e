#pragma once
// The device screen's server: one listener, HTTP sessions that serve the page, and WebSocket
// sessions that carry the window's state out and the page's touches in. Everything runs on the
// UI loop; sessions own themselves through the handlers they have pending.
#include "State.hpp"
#include "display/DeviceScreen.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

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

class SocketSession;

class Server : public std::enable_shared_from_this<Server> {
public:
    // Bytes a page may send in one message; a larger one closes its socket.
    static constexpr std::size_t MaxMessageBytes = std::size_t{16} * 1024;
    // Open sockets, of all connections.
    static constexpr std::size_t MaxSockets = 32;
    // How long a new connection is kept from being closed to make room: a browser writes its
    // request a moment after its connection is made, and it may come in more than one piece.
    static constexpr std::chrono::milliseconds FirstBytesGrace{200};

    Server(boost::asio::io_context& io, const Settings& settings, Lifecycle lifecycle);
    void start();
    void close();

    const std::string& address() const { return address_; }
    const std::string& token() const { return token_; }
    std::uint16_t port() const { return port_; }
    std::chrono::milliseconds requestDeadline() const { return requestDeadline_; }
    std::size_t connectedPages() const;

    // Checks of a request.
    bool hostAllowed(std::string_view host) const;
    bool originAllowed(std::string_view origin) const;
    bool tokenAllowed(std::string_view target) const;

    // A file of the page, with its token filled in.
    struct WebFile {
        std::string type;
        std::string text;
    };
    // The file served at `path` ("/" is the page), or none.
    const WebFile* webFile(std::string_view path) const;

    // Book-keeping of the sessions.
    void add(Connection& connection) {
        connection.serial = ++serials_;
        connection.opened = std::chrono::steady_clock::now();
        connections_.insert(&connection);
    }
    void remove(Connection& connection);
    std::size_t connections() const { return connections_.size(); }
    bool socketsFull() const { return sockets_.size() >= MaxSockets; }
    void addSocket(SocketSession& session);
    void removeSocket(SocketSession& session);
    // A socket session finished its handshake and wants the whole state.
    void joined(SocketSession& session);
    // A socket session ended.
    void left(SocketSession& session);
    // A page became visible or hidden: the application follows the pages together.
    void visibilityChanged();
    // A page chose the device's text size or appearance; every page follows. An unknown one is
    // ignored.
    void chooseTextSize(const std::string& size);
    void chooseAppearance(const std::string& appearance);
    // A page chose the device's language: the application hears of it and every page follows.
    // A language the device does not offer is ignored.
    void chooseLanguage(const std::string& language);

    // The whole window as pages draw it first.
    std::shared_ptr<const std::string> snapshot() const;

    // Book-keeping of what waits to go out to pages: each message counted once, however many
    // pages it goes to.
    void hold(const std::string& body);
    void release(const std::string& body);
    std::size_t queuedBytes() const { return queuedBytes_; }

private:
    void accept();
    // When every connection is taken: the one that makes room for a new one, of those that have
    // not shown the token and are past their grace; none when none may.
    Connection* leastWanted() const;
    // Closes that connection when every one is taken.
    void makeRoom();
    bool foreground() const;
    // Sends the message body `body` writes to every open page; written only when one is open.
    void send(const std::function<std::string()>& body);
    // Closes the page furthest behind while more than the budget waits to go out to pages.
    void keepToBudget();

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    // Waits while every connection is taken and none may make room yet; new connections wait in
    // the system's queue meanwhile, where their requests come in.
    boost::asio::steady_timer room_;
    bool waitingForRoom_ = false;
    Lifecycle lifecycle_;
    std::string token_;
    std::string host_;
    std::string origin_;
    std::string address_;
    std::map<std::string, WebFile, std::less<>> files_;
    std::uint16_t port_ = 0;
    std::chrono::milliseconds requestDeadline_;
    std::size_t maxConnections_;
    bool closed_ = false;
    std::set<Connection*> connections_;
    std::uint64_t serials_ = 0;
    std::set<SocketSession*> sockets_;
    std::map<const std::string*, std::size_t> held_; // how many queue entries hold each message
    std::size_t queuedBytes_ = 0;
    std::size_t queueBudget_ = 0;
    mutable std::shared_ptr<const std::string> snapshot_; // dropped when the window changes
    mutable bool snapshotForeground_ = true;
    mutable DeviceSettings snapshotSettings_;
    mutable core::ShownLanguage snapshotLanguage_;
    WindowChanges changes_;
    DeviceSettings settings_;
};

} // namespace display::detail
