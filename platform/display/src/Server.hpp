#pragma once
// The device screen's server: one listener, HTTP sessions that serve the page, and WebSocket
// sessions that carry the window's state out and the page's touches in. Everything runs on the
// UI loop; sessions own themselves through the handlers they have pending.
#include "Admission.hpp"
#include "PageSocket.hpp"
#include "QueuedBytes.hpp"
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

class Server : public std::enable_shared_from_this<Server> {
public:
    // Bytes a page may send in one message; a larger one closes its socket.
    static constexpr std::size_t MaxMessageBytes = std::size_t{16} * 1024;
    // Open sockets, of all connections.
    static constexpr std::size_t MaxSockets = 32;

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
        std::string gzipped; // the text compressed once for browsers that accept gzip; empty: none
        std::string tag;     // its validator (a quoted entity tag), the same while the text is
    };
    // The file served at `path` ("/" is the page), or none.
    const WebFile* webFile(std::string_view path) const;

    // Book-keeping of the sessions.
    void add(Connection& connection) { admission_.add(connection); }
    void remove(Connection& connection);
    bool socketsFull() const { return sockets_.size() >= MaxSockets; }
    void addSocket(PageSocket& session);
    void removeSocket(PageSocket& session);
    // A socket session finished its handshake and wants the whole state.
    void joined(PageSocket& session);
    // A socket session ended.
    void left(PageSocket& session);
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

    // What waits to go out to pages.
    QueuedBytes& queued() { return queued_; }
    std::size_t queuedBytes() const { return queued_.total(); }

private:
    void accept();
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
    Admission admission_;
    bool closed_ = false;
    std::set<PageSocket*> sockets_;
    QueuedBytes queued_;
    mutable std::shared_ptr<const std::string> snapshot_; // dropped when the window changes
    mutable bool snapshotForeground_ = true;
    mutable DeviceSettings snapshotSettings_;
    mutable core::ShownLanguage snapshotLanguage_;
    WindowChanges changes_;
    DeviceSettings settings_;
};

} // namespace display::detail
