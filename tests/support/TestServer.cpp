#include "support/TestServer.hpp"

#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

namespace support {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

ScriptedReply ScriptedReply::json(std::string body, int status) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::redirect(std::string location, int status) {
    ScriptedReply reply;
    reply.status = status;
    reply.contentType.clear();
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

namespace detail {
struct TestServerState {
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    std::thread thread;
    unsigned short port = 0;

    mutable std::mutex mutex;
    std::vector<std::pair<std::string, TestServer::Responder>> rules;
    std::vector<std::string> targets;

    ScriptedReply replyTo(const std::string& target) {
        TestServer::Responder responder;
        {
            std::lock_guard lock(mutex);
            targets.push_back(target);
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

std::string wireOf(const ScriptedReply& reply) {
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
        head += name + ": " + value + "\r\n";
    }
    std::string body;
    if (reply.chunkSize > 0) {
        head += "Transfer-Encoding: chunked\r\n";
        for (std::size_t at = 0; at < reply.body.size(); at += reply.chunkSize) {
            auto piece = std::string_view(reply.body).substr(at, reply.chunkSize);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            body.append(size).append(piece).append("\r\n");
        }
        body += "0\r\n\r\n";
    } else {
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        body = reply.body;
    }
    head += "Connection: close\r\n\r\n";
    if (reply.resetAfter) {
        body.resize(std::min(body.size(), *reply.resetAfter));
    }
    return head + body;
}

asio::awaitable<void> serve(tcp::socket socket, detail::TestServerState& state) {
    try {
        boost::beast::flat_buffer buffer;
        http::request_parser<http::empty_body> parser;
        parser.header_limit(64 * 1024);
        co_await http::async_read(socket, buffer, parser, asio::use_awaitable);
        const auto reply = state.replyTo(std::string(parser.get().target()));
        if (reply.delay.count() > 0) {
            asio::steady_timer timer(socket.get_executor(), reply.delay);
            co_await timer.async_wait(asio::use_awaitable);
        }
        co_await asio::async_write(socket, asio::buffer(wireOf(reply)), asio::use_awaitable);
        boost::system::error_code ignored;
        if (reply.resetAfter) {
            // Closing with a zero linger time sends a reset instead of an orderly end.
            socket.set_option(asio::socket_base::linger(true, 0), ignored);
        } else {
            socket.shutdown(tcp::socket::shutdown_send, ignored);
        }
        socket.close(ignored);
    } catch (const std::exception&) {
        // A client that went away or sent something unreadable: nothing to answer.
    }
}

asio::awaitable<void> acceptAll(detail::TestServerState& state) {
    for (;;) {
        boost::system::error_code error;
        auto socket =
            co_await state.acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
        if (error == asio::error::operation_aborted || !state.acceptor.is_open()) {
            co_return;
        }
        if (!error) {
            asio::co_spawn(state.io, serve(std::move(socket), state), asio::detached);
        }
    }
}

} // namespace

TestServer::TestServer() : state_(std::make_unique<detail::TestServerState>()) {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen(asio::socket_base::max_listen_connections);
    state_->port = state_->acceptor.local_endpoint().port();
    asio::co_spawn(state_->io, acceptAll(*state_), asio::detached);
    state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

TestServer::~TestServer() {
    asio::post(state_->io, [state = state_.get()] {
        boost::system::error_code ignored;
        state->acceptor.close(ignored);
        state->io.stop();
    });
    state_->thread.join();
}

std::string TestServer::baseAddress() const {
    return "http://127.0.0.1:" + std::to_string(state_->port) + "/";
}

unsigned short TestServer::port() const {
    return state_->port;
}

void TestServer::on(std::string prefix, ScriptedReply reply) {
    on(std::move(prefix), [reply = std::move(reply)](const std::string&) { return reply; });
}

void TestServer::on(std::string prefix, Responder responder) {
    std::lock_guard lock(state_->mutex);
    state_->rules.emplace_back(std::move(prefix), std::move(responder));
}

std::vector<std::string> TestServer::targets() const {
    std::lock_guard lock(state_->mutex);
    return state_->targets;
}

std::size_t TestServer::requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->targets.size();
}

void TestServer::clear() {
    std::lock_guard lock(state_->mutex);
    state_->rules.clear();
    state_->targets.clear();
}

unsigned short closedPort() {
    asio::io_context io;
    tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

} // namespace support
