#include "Server.hpp"

#include "Actions.hpp"
#include "PageMessage.hpp"
#include "State.hpp"
#include "Token.hpp"

#include <core/Errors.hpp>
#include <toolkit/Views.hpp>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace display::web {
// Each file of the page (web/) by name, beside its text.
std::vector<std::pair<std::string_view, std::string_view>> files();
} // namespace display::web

namespace display::detail {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::size_t MaxHeaderBytes = std::size_t{8} * 1024;
// How often the server looks again for a connection that may make room while none may.
constexpr auto RoomPoll = 5ms;
// How long a connection that showed the token may take over its next request (a browser keeps
// one open between its requests); one that has not gets the screen's short deadline.
constexpr auto TrustedRequestTimeout = 30s;
// Replies (pongs, acks) waiting behind a slow reader; more are dropped.
constexpr std::size_t MaxQueuedReplies = 64;
// Changes waiting behind a slow reader before they are given up for one snapshot.
constexpr std::size_t MaxQueuedMessages = 256;
constexpr std::size_t MaxQueuedBytes = std::size_t{64} * 1024 * 1024;

// A message as the pages' queues hold it. Written piece by piece, its text may have taken up to
// twice its size; it is trimmed so that what the queues count is what they hold.
std::shared_ptr<const std::string> sharedMessage(std::string text) {
    text.shrink_to_fit();
    return std::make_shared<const std::string>(std::move(text));
}

// What a browser shows for an address without the launch's token (or for another host name):
// still a refusal, but one that says what to do. It is the same for every request, so it repeats
// nothing of the address it was asked for and tells nothing of the token.
constexpr std::string_view RefusedPage = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>Device screen: open the printed address</title>
<link rel="icon" href="data:,">
</head>
<body>
<h1>This address does not open the device screen</h1>
<p>Open the address the application printed when it started: the line that begins with
&ldquo;Device screen:&rdquo;, copied whole. The address is new at each start, so one from an
earlier start no longer opens the screen.</p>
</body>
</html>
)";

std::string_view pathOf(std::string_view target) {
    return target.substr(0, target.find('?'));
}

// The value of `key` in the target's query, if present.
std::optional<std::string_view> queryValue(std::string_view target, std::string_view key) {
    auto mark = target.find('?');
    if (mark == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
        auto end = query.find('&');
        std::string_view pair = query.substr(0, end);
        auto equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == key) {
            return pair.substr(equals + 1);
        }
        if (end == std::string_view::npos) {
            break;
        }
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::string contentTypeOf(std::string_view name) {
    if (name.ends_with(".html")) {
        return "text/html; charset=utf-8";
    }
    if (name.ends_with(".css")) {
        return "text/css; charset=utf-8";
    }
    if (name.ends_with(".js")) {
        return "text/javascript; charset=utf-8";
    }
    return "text/plain; charset=utf-8";
}

void addCommonHeaders(http::response<http::string_body>& response) {
    response.set(http::field::server, "device-screen");
    response.set(http::field::cache_control, "no-store");
    // The token is in the page's address: no referrer leaves with the pictures it loads.
    response.set("Referrer-Policy", "no-referrer");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
}

} // namespace

// ---- WebSocket ----

class SocketSession : public Connection, public std::enable_shared_from_this<SocketSession> {
public:
    SocketSession(std::shared_ptr<Server> server, tcp::socket socket)
        : server_(std::move(server)), ws_(std::move(socket)) {
        trusted = true; // made only after its request showed the token
        server_->add(*this);
        server_->addSocket(*this);
    }
    ~SocketSession() override {
        server_->remove(*this);
        leave();
    }

    void accept(http::request<http::empty_body> request) {
        request_ = std::move(request);
        ws_.set_option(websocket::stream_base::timeout{30s, 60s, true});
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set(http::field::server, "device-screen");
        }));
        ws_.read_message_max(Server::MaxMessageBytes);
        ws_.async_accept(request_, [self = shared_from_this()](beast::error_code error) {
            self->onAccepted(error);
        });
    }

    bool isOpen() const { return open_; }
    // Whether the page is shown; none until the page has said.
    std::optional<bool> visibility() const { return visible_; }

    // The whole window: the changes still waiting to go out are in it (replies stay).
    void sendSnapshot(std::shared_ptr<const std::string> body) {
        if (!open_) {
            return;
        }
        std::erase_if(outbox_, [](const Outgoing& out) { return out.kind != Outgoing::Reply; });
        queuedBytes_ = 0;
        for (const auto& out : outbox_) {
            queuedBytes_ += out.body->size();
        }
        queue({Outgoing::Snapshot, Held(*server_, std::move(body)), ack_});
    }

    // One loop turn's changes. They go out in order, none dropped; a reader so slow that they pile
    // up gets one whole snapshot instead.
    void sendChanges(std::shared_ptr<const std::string> body) {
        if (!open_) {
            return;
        }
        if (outbox_.size() >= MaxQueuedMessages || queuedBytes_ + body->size() > MaxQueuedBytes) {
            sendSnapshot(server_->snapshot());
            return;
        }
        queue({Outgoing::Changes, Held(*server_, std::move(body)), ack_});
    }

    void shutdown() override {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        leave();
    }

    // Bytes of messages waiting for this page, the one being written included.
    std::size_t backlog() const {
        return queuedBytes_ + (writing_ && out_.body.held() ? out_.body->size() : 0);
    }

private:
    // A message in a page's queue, counted by the server for as long as it is there.
    class Held {
    public:
        Held() = default;
        Held(Server& server, std::shared_ptr<const std::string> body)
            : server_(&server), body_(std::move(body)) {
            server_->hold(*body_);
        }
        Held(Held&& other) noexcept
            : server_(std::exchange(other.server_, nullptr)), body_(std::move(other.body_)) {}
        Held& operator=(Held&& other) noexcept {
            if (this != &other) {
                reset();
                server_ = std::exchange(other.server_, nullptr);
                body_ = std::move(other.body_);
            }
            return *this;
        }
        ~Held() { reset(); }
        void reset() {
            if (server_ && body_) {
                server_->release(*body_);
            }
            server_ = nullptr;
            body_.reset();
        }
        bool held() const { return body_ != nullptr; }
        const std::string& operator*() const { return *body_; }
        const std::string* operator->() const { return body_.get(); }

    private:
        Server* server_ = nullptr;
        std::shared_ptr<const std::string> body_;
    };

    struct Outgoing {
        enum Kind { Snapshot, Changes, Reply } kind;
        Held body;
        std::uint64_t ack = 0; // the page's newest message handled when this was queued
    };

    void onAccepted(beast::error_code error) {
        if (error) {
            return;
        }
        open_ = true;
        server_->joined(*this);
        read();
    }

    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->onRead(error);
        });
    }

    void onRead(beast::error_code error) {
        if (error) {
            leave();
            return;
        }
        if (ws_.got_text()) {
            handle(beast::buffers_to_string(buffer_.data()));
        }
        buffer_.consume(buffer_.size());
        read();
    }

    void handle(const std::string& text) {
        try {
            json message = readPageMessage(text);
            if (message.is_discarded() || !message.is_object()) {
                return;
            }
            std::optional<std::uint64_t> seq;
            if (auto found = message.find("seq"); found != message.end()) {
                if (!found->is_number_unsigned()) {
                    return;
                }
                seq = found->get<std::uint64_t>();
            }
            auto type = message.find("type");
            if (type == message.end() || !type->is_string()) {
                return;
            }
            if (*type == "ping") {
                reply(seq ? R"({"type":"pong","seq":)" + std::to_string(*seq) + "}"
                          : std::string(R"({"type":"pong"})"));
                return;
            }
            if (*type == "visibility") {
                auto visible = message.find("visible");
                if (visible != message.end() && visible->is_boolean()) {
                    visible_ = visible->get<bool>();
                    server_->visibilityChanged();
                }
            } else if (*type == "textSize") {
                // The device's setting, not a touch of the window: taken under an alert too.
                auto size = message.find("size");
                if (size != message.end() && size->is_string()) {
                    server_->chooseTextSize(size->get<std::string>());
                }
            } else {
                applyAction(message);
            }
            if (seq) {
                ack_ = std::max(ack_, *seq);
                // The changes this message made go out after this turn and carry its number; a
                // message that changed nothing is confirmed at once, so the page still learns that
                // it was handled.
                if (!toolkit::Changes::pending()) {
                    reply(R"({"type":"ack","ack":)" + std::to_string(ack_) + "}");
                }
            }
        } catch (...) {
            // What the application's own handlers let escape is the application's error.
            core::reportUnhandledError(std::current_exception());
        }
    }

    void reply(std::string text) {
        if (replies_ < MaxQueuedReplies) {
            ++replies_;
            queue({Outgoing::Reply,
                   Held(*server_, std::make_shared<const std::string>(std::move(text))), 0});
        }
    }

    void queue(Outgoing outgoing) {
        queuedBytes_ += outgoing.body->size();
        outbox_.push_back(std::move(outgoing));
        write();
    }

    void write() {
        if (writing_ || !open_ || outbox_.empty()) {
            return;
        }
        out_ = std::move(outbox_.front());
        outbox_.pop_front();
        queuedBytes_ -= std::min(queuedBytes_, out_.body->size());
        std::string_view body = *out_.body;
        std::string_view tail;
        switch (out_.kind) {
        case Outgoing::Reply:
            --replies_;
            head_.clear();
            break;
        case Outgoing::Snapshot:
            head_ = R"({"type":"state","ack":)" + std::to_string(out_.ack) + R"(,"state":)";
            tail = "}";
            break;
        case Outgoing::Changes:
            // The body is an object of its own: its members join the message's.
            head_ = R"({"type":"change","ack":)" + std::to_string(out_.ack) + ",";
            body.remove_prefix(1);
            break;
        }
        const std::array<asio::const_buffer, 3> buffers{asio::buffer(head_), asio::buffer(body),
                                                        asio::buffer(tail)};
        writing_ = true;
        ws_.text(true);
        ws_.async_write(buffers, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->writing_ = false;
            self->out_.body.reset();
            if (error) {
                self->leave();
                return;
            }
            self->write();
        });
    }

    void leave() {
        if (!left_) {
            left_ = true;
            const bool wasOpen = std::exchange(open_, false);
            outbox_.clear();
            queuedBytes_ = 0;
            replies_ = 0;
            server_->removeSocket(*this);
            if (wasOpen) {
                server_->left(*this);
            }
        }
    }

    std::shared_ptr<Server> server_;
    websocket::stream<beast::tcp_stream> ws_;
    http::request<http::empty_body> request_;
    beast::flat_buffer buffer_;
    bool open_ = false;
    bool left_ = false;
    std::optional<bool> visible_;
    std::uint64_t ack_ = 0;
    bool writing_ = false;
    Outgoing out_{Outgoing::Reply, {}, 0};
    std::string head_;
    std::deque<Outgoing> outbox_;
    std::size_t queuedBytes_ = 0;
    std::size_t replies_ = 0;
};

// A page past the limit of pages is told so on a socket that then closes: a refused upgrade
// would tell its script nothing, and it would try again at once and for ever.
class TurnedAwaySession : public Connection,
                          public std::enable_shared_from_this<TurnedAwaySession> {
public:
    TurnedAwaySession(std::shared_ptr<Server> server, tcp::socket socket)
        : server_(std::move(server)), ws_(std::move(socket)) {
        trusted = true; // made only after its request showed the token
        server_->add(*this);
    }
    ~TurnedAwaySession() override { server_->remove(*this); }

    void accept(http::request<http::empty_body> request) {
        request_ = std::move(request);
        ws_.set_option(websocket::stream_base::timeout{5s, 5s, false});
        ws_.async_accept(request_, [self = shared_from_this()](beast::error_code error) {
            if (error) {
                return;
            }
            self->ws_.async_close(
                websocket::close_reason(websocket::close_code::try_again_later, "Too many pages"),
                [self](beast::error_code) {});
        });
    }

    void shutdown() override {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    std::shared_ptr<Server> server_;
    websocket::stream<beast::tcp_stream> ws_;
    http::request<http::empty_body> request_;
};

// ---- HTTP ----

class HttpSession : public Connection, public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(std::shared_ptr<Server> server, tcp::socket socket)
        : server_(std::move(server)), stream_(std::move(socket)) {
        server_->add(*this);
    }
    ~HttpSession() override { server_->remove(*this); }

    void read() {
        parser_.emplace();
        parser_->header_limit(MaxHeaderBytes);
        parser_->body_limit(0);
        stream_.expires_after(trusted ? std::chrono::milliseconds(TrustedRequestTimeout)
                                      : server_->requestDeadline());
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             self->onRead(error);
                         });
    }

    void shutdown() override {
        beast::error_code ignored;
        stream_.socket().close(ignored);
    }

    bool stalled() const override { return buffer_.size() > 0; }
    bool arriving() const override {
        beast::error_code ignored;
        return stream_.socket().available(ignored) > 0;
    }

private:
    void onRead(beast::error_code error) {
        if (error) {
            return; // closed, timed out or malformed: the connection ends with the session
        }
        const auto& request = parser_->get();
        keepAlive_ = request.keep_alive();
        const std::string_view target(request.target().data(), request.target().size());
        // A second Host or Origin could be read differently by whatever stands in between.
        if (request.count(http::field::host) > 1 || request.count(http::field::origin) > 1) {
            keepAlive_ = false;
            respond(http::status::bad_request, "text/plain; charset=utf-8", "Bad request\n");
            return;
        }
        const auto host = request[http::field::host];
        if (!server_->hostAllowed(std::string_view(host.data(), host.size())) ||
            !server_->tokenAllowed(target)) {
            respond(http::status::forbidden, "text/html; charset=utf-8", std::string(RefusedPage));
            return;
        }
        trusted = true;
        const auto path = pathOf(target);
        if (websocket::is_upgrade(request)) {
            upgrade(path);
            return;
        }
        if (request.method() != http::verb::get) {
            respond(http::status::method_not_allowed, "text/plain; charset=utf-8",
                    "Method not allowed\n");
        } else if (const auto* file = server_->webFile(path)) {
            respond(http::status::ok, file->type, file->text);
        } else {
            respond(http::status::not_found, "text/plain; charset=utf-8", "Not found\n");
        }
    }

    void upgrade(std::string_view path) {
        const auto origin = parser_->get()[http::field::origin];
        if (!server_->originAllowed(std::string_view(origin.data(), origin.size()))) {
            respond(http::status::forbidden, "text/plain; charset=utf-8", "Forbidden\n");
        } else if (path != "/socket") {
            respond(http::status::not_found, "text/plain; charset=utf-8", "Not found\n");
        } else if (server_->socketsFull()) {
            stream_.expires_never();
            std::make_shared<TurnedAwaySession>(server_, stream_.release_socket())
                ->accept(parser_->release());
        } else {
            stream_.expires_never();
            auto session = std::make_shared<SocketSession>(server_, stream_.release_socket());
            session->accept(parser_->release());
        }
    }

    void respond(http::status status, std::string_view type, std::string body) {
        auto response = std::make_shared<http::response<http::string_body>>(status, 11);
        addCommonHeaders(*response);
        response->set(http::field::content_type, beast::string_view(type.data(), type.size()));
        if (type.starts_with("text/html")) {
            response->set("Content-Security-Policy",
                          "default-src 'none'; script-src 'self'; style-src 'self'; "
                          "img-src http: https: data:; connect-src 'self'; base-uri 'none'; "
                          "form-action 'none'; frame-ancestors 'none'");
        }
        response->body() = std::move(body);
        response->keep_alive(keepAlive_);
        response->prepare_payload();
        http::async_write(
            stream_, *response,
            [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                if (error) {
                    return;
                }
                if (self->keepAlive_) {
                    self->read();
                } else {
                    beast::error_code ignored;
                    self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                }
            });
    }

    std::shared_ptr<Server> server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_{MaxHeaderBytes};
    std::optional<http::request_parser<http::empty_body>> parser_;
    bool keepAlive_ = false;
};

namespace {

std::string hostOf(const asio::ip::address& address, std::uint16_t port) {
    auto text = address.to_string();
    if (address.is_v6()) {
        text = "[" + text + "]";
    }
    return text + ":" + std::to_string(port);
}

} // namespace

// ---- Server ----

Server::Server(asio::io_context& io, const Settings& settings, Lifecycle lifecycle)
    : io_(io), acceptor_(io), retry_(io), room_(io), lifecycle_(std::move(lifecycle)),
      token_(makeToken()), requestDeadline_(settings.requestDeadline),
      maxConnections_(settings.maxConnections), queueBudget_(settings.queuedBytesLimit) {
    const auto address = asio::ip::make_address(settings.address);
    const tcp::endpoint endpoint(address, settings.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
    port_ = acceptor_.local_endpoint().port();
    host_ = hostOf(address, port_);
    origin_ = "http://" + host_;
    address_ = origin_ + "/?token=" + token_;

    // The page and its modules name one another with the token, so that the browser shows it
    // on every request.
    for (const auto& [name, text] : web::files()) {
        auto& file = files_[name == "index.html" ? "/" : "/" + std::string(name)];
        file.type = contentTypeOf(name);
        file.text = text;
        static constexpr std::string_view Placeholder = "__TOKEN__";
        for (auto at = file.text.find(Placeholder); at != std::string::npos;
             at = file.text.find(Placeholder, at + token_.size())) {
            file.text.replace(at, Placeholder.size(), token_);
        }
    }
}

void Server::start() {
    toolkit::Changes::observe([weak = weak_from_this()](const toolkit::ChangeBatch& batch) {
        if (auto server = weak.lock()) {
            server->send([&] { return server->changes_.write(batch, server->foreground()); });
        }
    });
    accept();
}

void Server::close() {
    if (std::exchange(closed_, true)) {
        return;
    }
    beast::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    room_.cancel();
    auto open = connections_; // a shutdown may drop its entry
    for (auto* connection : open) {
        connection->shutdown();
    }
}

void Server::accept() {
    if (closed_) {
        return;
    }
    if (connections_.size() >= maxConnections_ && !leastWanted()) {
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
            self->makeRoom();
            // States and replies are small and often back to back: each goes out at once.
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(self, std::move(socket))->read();
            self->accept();
        });
}

void Server::remove(Connection& connection) {
    connections_.erase(&connection);
    if (waitingForRoom_) {
        // Called from destructors: should the timer fail to cancel, the accept loop still
        // looks again after its poll.
        try {
            room_.cancel();
        } catch (const std::exception&) {
        }
    }
}

Connection* Server::leastWanted() const {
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

void Server::makeRoom() {
    if (connections_.size() < maxConnections_) {
        return;
    }
    if (auto* wanted = leastWanted()) {
        connections_.erase(wanted);
        wanted->shutdown();
    }
}

const Server::WebFile* Server::webFile(std::string_view path) const {
    auto found = files_.find(path);
    return found == files_.end() ? nullptr : &found->second;
}

bool Server::hostAllowed(std::string_view host) const {
    return host == host_;
}

bool Server::originAllowed(std::string_view origin) const {
    return origin == origin_;
}

bool Server::tokenAllowed(std::string_view target) const {
    auto given = queryValue(target, "token");
    return given && sameSecret(*given, token_);
}

std::size_t Server::connectedPages() const {
    std::size_t open = 0;
    for (auto* session : sockets_) {
        open += session->isOpen() ? 1 : 0;
    }
    return open;
}

void Server::addSocket(SocketSession& session) {
    sockets_.insert(&session);
}

void Server::removeSocket(SocketSession& session) {
    sockets_.erase(&session);
}

bool Server::foreground() const {
    return lifecycle_.isForeground ? lifecycle_.isForeground() : true;
}

std::shared_ptr<const std::string> Server::snapshot() const {
    // One snapshot for every page that needs it until the window changes: however many pages
    // fall behind at once, the window is held once.
    const bool shownForeground = foreground();
    if (!snapshot_ || snapshotForeground_ != shownForeground || snapshotTextSize_ != textSize_) {
        snapshot_ = sharedMessage(snapshotText(shownForeground, textSize_));
        snapshotForeground_ = shownForeground;
        snapshotTextSize_ = textSize_;
    }
    return snapshot_;
}

void Server::keepToBudget() {
    // A window far larger than the budget still goes out whole, to one page at a time.
    const std::size_t budget = std::max(queueBudget_, 2 * (snapshot_ ? snapshot_->size() : 0));
    if (queuedBytes_ <= budget) {
        return;
    }
    // The page furthest behind is closed; it connects again and gets the window anew.
    SocketSession* furthest = nullptr;
    for (auto* session : sockets_) {
        if (session->isOpen() && (!furthest || session->backlog() > furthest->backlog())) {
            furthest = session;
        }
    }
    if (furthest) {
        furthest->shutdown();
    }
}

void Server::hold(const std::string& body) {
    if (held_[&body]++ == 0) {
        queuedBytes_ += body.size();
    }
}

void Server::release(const std::string& body) {
    auto found = held_.find(&body);
    if (found != held_.end() && --found->second == 0) {
        queuedBytes_ -= body.size();
        held_.erase(found);
    }
}

void Server::joined(SocketSession& session) {
    session.sendSnapshot(snapshot());
    keepToBudget();
}

void Server::left(SocketSession&) {
    visibilityChanged();
}

void Server::send(const std::function<std::string()>& body) {
    snapshot_.reset(); // the window changed
    if (closed_ || connectedPages() == 0) {
        return;
    }
    try {
        auto text = sharedMessage(body());
        auto sessions = sockets_;
        for (auto* session : sessions) {
            session->sendChanges(text);
        }
        keepToBudget();
    } catch (...) {
        core::reportUnhandledError(std::current_exception());
    }
}

void Server::chooseTextSize(const std::string& size) {
    if (!isTextSize(size) || size == textSize_) {
        return;
    }
    textSize_ = size;
    send([this] { return WindowChanges::textSizeOnly(textSize_); });
}

void Server::visibilityChanged() {
    if (closed_ || !lifecycle_.isForeground) {
        return;
    }
    // Only pages that said whether they are shown count; with none, nobody is looking in either
    // way and the application stays as it is.
    bool anyTold = false;
    bool anyVisible = false;
    for (auto* session : sockets_) {
        if (auto visible = session->visibility(); visible && session->isOpen()) {
            anyTold = true;
            anyVisible = anyVisible || *visible;
        }
    }
    if (!anyTold) {
        return;
    }
    try {
        const bool foreground = lifecycle_.isForeground();
        if (anyVisible && !foreground && lifecycle_.enterForeground) {
            lifecycle_.enterForeground();
        } else if (!anyVisible && foreground && lifecycle_.enterBackground) {
            lifecycle_.enterBackground();
        } else {
            return;
        }
    } catch (...) {
        core::reportUnhandledError(std::current_exception());
    }
    send([this] { return WindowChanges::foregroundOnly(foreground()); });
}

} // namespace display::detail
