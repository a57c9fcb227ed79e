/*
 * A loopback HTTP or HTTPS server for tests, running an Asio loop on a thread of its own. Tests
 * register replies by path prefix through on(), and read back the requests through targets(),
 * requests() and requestCount(). The acceptor spawns a coroutine for each connection, which reads
 * requests one by one and asks TestServerState::replyTo for a reply. It waits out any delay or
 * gate and writes the bytes built by wireOf, then keeps the connection, closes it or resets it.
 * The rules and recorded requests are shared between the test thread and the server thread under
 * one mutex. closedPort and UnansweringPort provide ports where connecting is refused or never
 * answered.
 */
#include "support/TestServer.hpp"

#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace support {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

ScriptedReply ScriptedReply::json(std::string body, int status) {
    // Only the status and body are set; every other field keeps its default.
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::redirect(std::string location, int status) {
    ScriptedReply reply;
    reply.status = status;
    // With the content type cleared, wireOf writes no Content-Type header; the empty body is sent
    // with Content-Length 0.
    reply.contentType.clear();
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

ScriptedReply ScriptedReply::page(int status, std::string html) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(html);
    reply.contentType = "text/html";
    return reply;
}

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // The two-range std::equal also requires equal lengths, so this is an exact
        // case-insensitive match. The first matching header wins.
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return value;
        }
    }
    return std::nullopt;
}

namespace detail {
// The mutex guards rules and requests, which both threads use; the other fields are set up before
// the thread starts or touched only on it.
struct TestServerState {
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    std::thread thread;
    unsigned short port = 0;
    std::optional<asio::ssl::context> tls;
    std::size_t connections = 0; // server thread only

    mutable std::mutex mutex;
    std::vector<std::pair<std::string, TestServer::Responder>> rules;
    std::vector<ReceivedRequest> requests;

    // The request is recorded, then the longest matching prefix is chosen after one leading slash
    // is stripped. For rules "api" and "api/items", the target "/api/items?x" picks "api/items".
    // With `>=`, the later of two equal-length prefixes wins, and an empty prefix matches
    // everything. The responder is copied out under the lock but called after it is released, and
    // it receives the unstripped target.
    ScriptedReply replyTo(ReceivedRequest request) {
        TestServer::Responder responder;
        const std::string target = request.target;
        {
            std::lock_guard lock(mutex);
            requests.push_back(std::move(request));
            std::string_view path = target;
            if (path.starts_with('/')) {
                path.remove_prefix(1);
            }
            std::size_t best = 0;
            for (const auto& [prefix, candidate] : rules) {
                if (path.starts_with(prefix) && (!responder || prefix.size() >= best)) {
                    responder = candidate;
                    best = prefix.size();
                }
            }
        }
        if (!responder) {
            return ScriptedReply::json(R"({"error":"no reply is scripted for this address"})", 404);
        }
        return responder(target);
    }
};
} // namespace detail

namespace {

std::string gzipped(std::string_view data) {
    // Deflate is called once with Z_FINISH into a buffer of deflateBound bytes, which is large
    // enough for the whole input. The output is then trimmed to total_out.
    z_stream stream{};
    // 15 window bits, +16 for the gzip wrapper.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib could not start");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // The stream is ended before the result is checked, so its memory is freed on failure too.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("zlib could not compress");
    }
    return out;
}

bool acceptsGzip(const ReceivedRequest& request) {
    const auto accepted = request.header("Accept-Encoding").value_or("");
    // This is a plain substring test; any Accept-Encoding value containing "gzip" counts.
    return accepted.find("gzip") != std::string::npos;
}

std::string wireOf(ScriptedReply reply, const ReceivedRequest& request, bool keepAlive) {
    if (reply.headless) {
        // A headless reply is sent as raw bytes, with no status line or headers added.
        return reply.body;
    }
    if (reply.gzip && acceptsGzip(request)) {
        reply.body = gzipped(reply.body);
        reply.headers.emplace_back("Content-Encoding", "gzip");
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       std::string(http::obsolete_reason(static_cast<http::status>(reply.status))) +
                       "\r\n";
    if (!reply.contentType.empty()) {
        head += "Content-Type: " + reply.contentType;
        if (!reply.charset.empty()) {
            head += "; charset=" + reply.charset;
        }
        head += "\r\n";
    }
    for (const auto& [name, value] : reply.headers) {
        head.append(name).append(": ").append(value).append("\r\n");
    }
    std::string body;
    // Each piece is written as its size in hex, then the data. A 10-byte body with chunkSize 4
    // gives chunks of 4, 4 and 2 bytes, followed by the terminating zero chunk.
    if (reply.chunkSize > 0) {
        head += "Transfer-Encoding: chunked\r\n";
        for (std::size_t at = 0; at < reply.body.size(); at += reply.chunkSize) {
            auto piece = std::string_view(reply.body).substr(at, reply.chunkSize);
            char size[32];
            (void)std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            body.append(size).append(piece).append("\r\n");
        }
        body += "0\r\n\r\n";
    } else {
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        body = reply.body;
    }
    head += keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
    if (reply.resetAfter) {
        // Only the body is cut; the head still announces the full length, so the client sees a
        // reply that ends early.
        body.resize(std::min(body.size(), *reply.resetAfter));
    }
    return head + body;
}

// These overloads give the TCP socket under either stream type, so the same closing steps serve
// plain and TLS connections.
tcp::socket& socketOf(tcp::socket& socket) {
    return socket;
}
tcp::socket& socketOf(asio::ssl::stream<tcp::socket>& stream) {
    return stream.next_layer();
}

// Answers the requests of one connection in turn until the client closes it, asks to close it,
// or a reply is scripted to break it.
template <class Stream>
asio::awaitable<void> serveRequests(Stream& stream, std::size_t connection,
                                    detail::TestServerState& state) {
    // The buffer lives across requests so that bytes read beyond one request are kept for the
    // next.
    boost::beast::flat_buffer buffer;
    for (;;) {
        // A parser reads only one message, so each request gets a new one.
        http::request_parser<http::empty_body> parser;
        parser.header_limit(64 * 1024);
        // A closed or unreadable connection throws here, which ends the coroutine through serve's
        // catch.
        co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
        const auto& message = parser.get();
        ReceivedRequest request;
        request.target = std::string(message.target());
        request.connection = connection;
        for (const auto& field : message) {
            request.headers.emplace_back(field.name_string(), field.value());
        }
        const bool keepAlive = message.keep_alive();
        const auto reply = state.replyTo(request);
        if (reply.delay.count() > 0) {
            asio::steady_timer timer(stream.get_executor(), reply.delay);
            co_await timer.async_wait(asio::use_awaitable);
        }
        // The gate is polled every 5 ms on a timer, so a held reply does not block other
        // connections on the single thread.
        while (reply.gate && !reply.gate->isOpen()) {
            asio::steady_timer timer(stream.get_executor(), std::chrono::milliseconds(5));
            co_await timer.async_wait(asio::use_awaitable);
        }
        // A reset or headless reply always ends the connection, whatever the client asked for.
        const bool staysOpen = keepAlive && !reply.resetAfter && !reply.headless;
        co_await asio::async_write(stream, asio::buffer(wireOf(reply, request, staysOpen)),
                                   asio::use_awaitable);
        auto& socket = socketOf(stream);
        boost::system::error_code ignored;
        if (reply.resetAfter) {
            // Closing with a zero linger time sends a reset instead of an orderly end.
            socket.set_option(asio::socket_base::linger(true, 0), ignored);
            socket.close(ignored);
            co_return;
        }
        if (!staysOpen) {
            // The send side is shut down first, so the client reads the whole reply and then sees
            // an orderly end.
            socket.shutdown(tcp::socket::shutdown_send, ignored);
            socket.close(ignored);
            co_return;
        }
    }
}

asio::awaitable<void> serve(tcp::socket socket, detail::TestServerState& state) {
    // Connections are numbered from 1 in accept order. Only the server thread increments the
    // counter, so it needs no lock.
    const auto connection = ++state.connections;
    try {
        if (state.tls) {
            asio::ssl::stream<tcp::socket> stream(std::move(socket), *state.tls);
            co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
            co_await serveRequests(stream, connection, state);
        } else {
            co_await serveRequests(socket, connection, state);
        }
    } catch (const std::exception&) {
        // A client that went away or sent something unreadable: nothing to answer.
    }
}

asio::awaitable<void> acceptAll(detail::TestServerState& state) {
    for (;;) {
        boost::system::error_code error;
        auto socket =
            co_await state.acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
        // The acceptor is closed by the destructor; any other accept error is skipped and
        // accepting goes on.
        if (error == asio::error::operation_aborted || !state.acceptor.is_open()) {
            co_return;
        }
        if (!error) {
            asio::co_spawn(state.io, serve(std::move(socket), state), asio::detached);
        }
    }
}

} // namespace

TestServer::TestServer(Transport transport) : state_(std::make_unique<detail::TestServerState>()) {
    if (transport == Transport::Secure) {
        auto& tls = state_->tls.emplace(asio::ssl::context::tls_server);
        tls.use_certificate_chain_file(TEST_CERTIFICATE_FILE);
        tls.use_private_key_file(TEST_KEY_FILE, asio::ssl::context::pem);
    }
    // Port 0 lets the kernel choose a free port, which is then read back from the bound acceptor.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen(asio::socket_base::max_listen_connections);
    state_->port = state_->acceptor.local_endpoint().port();
    asio::co_spawn(state_->io, acceptAll(*state_), asio::detached);
    // The thread captures a raw pointer; the state outlives it because the destructor joins before
    // state_ is freed.
    state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

TestServer::~TestServer() {
    // Closing is posted, so the acceptor is touched only on the server thread. Stopping the loop
    // ends run() even while connections are still open.
    asio::post(state_->io, [state = state_.get()] {
        boost::system::error_code ignored;
        state->acceptor.close(ignored);
        state->io.stop();
    });
    state_->thread.join();
}

std::string TestServer::baseAddress() const {
    // The trailing slash lets tests append the same prefixes that they register with on().
    return (state_->tls ? "https" : "http") + std::string("://127.0.0.1:") +
           std::to_string(state_->port) + "/";
}

std::string TestServer::certificateFile() {
    return TEST_CERTIFICATE_FILE;
}

unsigned short TestServer::port() const {
    return state_->port;
}

void TestServer::on(std::string prefix, ScriptedReply reply) {
    // Every request that matches receives a copy of the same reply.
    on(std::move(prefix), [reply = std::move(reply)](const std::string&) { return reply; });
}

void TestServer::on(std::string prefix, Responder responder) {
    std::lock_guard lock(state_->mutex);
    state_->rules.emplace_back(std::move(prefix), std::move(responder));
}

std::vector<std::string> TestServer::targets() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> targets;
    for (const auto& request : state_->requests) {
        targets.push_back(request.target);
    }
    return targets;
}

std::vector<ReceivedRequest> TestServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::size_t TestServer::requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.size();
}

void TestServer::clear() {
    std::lock_guard lock(state_->mutex);
    // Both the rules and the record of requests are emptied.
    state_->rules.clear();
    state_->requests.clear();
}

unsigned short closedPort() {
    // Bound for the whole process but never listening: connecting is refused, and no other
    // server of a test running alongside can take the port meanwhile.
    static asio::io_context io;
    // The socket is made once per process, so every call returns the same port.
    static tcp::socket held = [] {
        tcp::socket socket(io);
        socket.open(tcp::v4());
        socket.bind({asio::ip::make_address("127.0.0.1"), 0});
        return socket;
    }();
    return held.local_endpoint().port();
}

UnansweringPort::UnansweringPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // With port 0 in the address, bind picks a free port, which getsockname then reads back; the
    // listener is never accepted on.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("cannot make a listening socket");
    }
    port_ = ntohs(address.sin_port);
    // Connections that are never accepted fill the queue; the kernel then drops new attempts.
    for (int i = 0; i < 4; ++i) {
        // Connecting on a non-blocking socket returns at once with its result ignored. The sockets
        // are kept open so that they stay in the queue.
        const int waiting = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        (void)::connect(waiting, reinterpret_cast<sockaddr*>(&address), size);
        waiting_.push_back(waiting);
    }
}

UnansweringPort::~UnansweringPort() {
    // The queued connections are closed before the listener they wait on.
    for (int waiting : waiting_) {
        ::close(waiting);
    }
    ::close(listener_);
}

} // namespace support
