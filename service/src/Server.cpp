/*
 * Serves PlantService over HTTP/1.1 using Boost.Asio coroutines and Beast. acceptAll accepts
 * connections, closes those over the connection limit and spawns one session coroutine for each of
 * the others. A session reads header-only requests, passes method, target and Accept-Language to
 * PlantService::answer and writes the result, looping while the client keeps the connection alive.
 * The acceptor loop and every session share one State through shared_ptr, which therefore outlives
 * the Server while any of them runs. The constructor binds and listens, start() begins accepting,
 * and stop() closes the acceptor, which ends the loop but not open sessions.
 */
#include "service/Server.hpp"

#include "service/PlantService.hpp"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <chrono>
#include <optional>

namespace service {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

// Bounds on what one client may send.
constexpr std::size_t headerLimit = std::size_t{16} * 1024;

// Version and keep-alive follow the request, Allow is added for 405, and prepare_payload sets
// Content-Length from the body.
http::response<http::string_body> responseOf(const Answer& answer, unsigned version,
                                             bool keepAlive) {
    http::response<http::string_body> response{static_cast<http::status>(answer.status), version};
    response.set(http::field::server, "plant-service");
    response.set(http::field::content_type, answer.contentType);
    response.set(http::field::cache_control, "no-store");
    if (answer.status == 405) {
        response.set(http::field::allow, "GET");
    }
    response.keep_alive(keepAlive);
    response.body() = answer.body;
    response.prepare_payload();
    return response;
}

// The message is inserted as it stands; each call passes a fixed text without quotes or
// backslashes, so the body is valid JSON in the service's error shape.
Answer badRequest(int status, const char* message) {
    return {status, "application/json; charset=utf-8",
            std::string(R"({"error":")") + message + R"(","status":)" + std::to_string(status) +
                "}"};
}

// Any error in Beast's HTTP category counts as a malformed request except end_of_stream (closed
// between requests) and partial_message (closed mid-request), which get no answer.
bool isParseError(const boost::system::error_code& error) {
    return error.category() == http::make_error_code(http::error::bad_target).category() &&
           error != http::error::end_of_stream && error != http::error::partial_message;
}

} // namespace

struct Server::State {
    State(asio::io_context& context, PlantService& served, Limits chosen)
        : io(context), acceptor(context), service(served), limits(chosen) {}

    asio::io_context& io;
    tcp::acceptor acceptor;
    PlantService& service;
    Limits limits;
    std::size_t open = 0; // sessions running
    // Atomic, so failedAccepts() can read it while the accept loop updates it.
    std::atomic<std::size_t> failedAccepts = 0;
    std::function<void()> connectionEnded;
    // When set, it takes the place of the timed pause after a failed accept: it receives a resume
    // function, and accepting waits until that is called.
    std::function<void(std::function<void()>)> acceptPause;
};

namespace {

asio::awaitable<void> session(tcp::socket socket, std::shared_ptr<Server::State> state) {
    // The destructor runs however the coroutine ends, exceptions included, so open drops back and
    // the hook fires once per session.
    struct Counted {
        Server::State& state;
        ~Counted() {
            --state.open;
            if (state.connectionEnded) {
                state.connectionEnded();
            }
        }
    } counted{*state};
    ++state->open;
    auto& service = state->service;
    const auto idleLimit = state->limits.idle;
    beast::tcp_stream stream(std::move(socket));
    // Capped at twice the header limit, 32 KiB; a request needing more fails with buffer_overflow
    // and gets a 431.
    beast::flat_buffer buffer(2 * headerLimit);
    for (;;) {
        // A fresh parser for each request, since a parser reads one message. With an empty body, a
        // request carrying a body fails to parse and gets a 400.
        http::request_parser<http::empty_body> parser;
        parser.header_limit(headerLimit);
        // Running out of time while waiting for or reading the request ends the session without an
        // answer.
        stream.expires_after(idleLimit);
        boost::system::error_code error;
        co_await http::async_read(stream, buffer, parser,
                                  asio::redirect_error(asio::use_awaitable, error));
        if (error) {
            // A request too large or unreadable gets one answer; a client that went away none.
            std::optional<Answer> answer;
            if (error == http::error::header_limit || error == http::error::buffer_overflow) {
                answer = badRequest(431, "the request is too large");
            } else if (isParseError(error)) {
                answer = badRequest(400, "the request could not be read");
            }
            if (answer) {
                // Sent as HTTP/1.1 with the connection closing, since the request's own version
                // may be unknown.
                auto response = responseOf(*answer, 11, false);
                boost::system::error_code ignored;
                stream.expires_after(idleLimit);
                co_await http::async_write(stream, response,
                                           asio::redirect_error(asio::use_awaitable, ignored));
                // Closing on unread bytes would reset the connection and could lose the answer
                // on its way: read what the client still sends, for a little while, first.
                stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                stream.expires_after(std::chrono::seconds(1));
                std::array<char, 16384> drained{};
                // Reads at most 1 MiB or for one second; any error, end of stream or timeout stops
                // it. If the write failed, ignored is already set and nothing is read.
                for (std::size_t total = 0; total < (1u << 20) && !ignored;) {
                    total += co_await stream.async_read_some(
                        asio::buffer(drained), asio::redirect_error(asio::use_awaitable, ignored));
                }
            }
            break;
        }
        const auto& request = parser.get();
        const auto language = request[http::field::accept_language];
        const auto answer = service.answer(
            std::string_view(request.method_string().data(), request.method_string().size()),
            std::string_view(request.target().data(), request.target().size()),
            std::string_view(language.data(), language.size()));
        auto response = responseOf(answer, request.version(), request.keep_alive());
        stream.expires_after(idleLimit);
        co_await http::async_write(stream, response,
                                   asio::redirect_error(asio::use_awaitable, error));
        // After a write failure or a request without keep-alive the connection ends; otherwise the
        // next request is read, starting from bytes left in buffer.
        if (error || !request.keep_alive()) {
            break;
        }
    }
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> acceptAll(std::shared_ptr<Server::State> state) {
    // Shared with what ends a replaced pause, which may come late.
    const auto pause = std::make_shared<asio::steady_timer>(state->io);
    for (;;) {
        boost::system::error_code error;
        auto socket =
            co_await state->acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
        // Checked before the error: stop() closes the acceptor, which fails the pending accept,
        // and that must end the loop rather than count as a failed accept.
        if (!state->acceptor.is_open()) {
            co_return;
        }
        if (error) {
            ++state->failedAccepts;
            // Out of descriptors or the like: the waiting client stays queued and would fail
            // again at once, so try again a little later instead of spinning.
            if (state->acceptPause) {
                // The wait ends only when resume posts a cancel onto the io context. The weak
                // pointer makes a resume arriving after the loop has ended do nothing.
                pause->expires_at(asio::steady_timer::time_point::max());
                state->acceptPause([&io = state->io, weak = std::weak_ptr(pause)] {
                    asio::post(io, [weak] {
                        if (const auto timer = weak.lock()) {
                            timer->cancel();
                        }
                    });
                });
            } else {
                pause->expires_after(state->limits.acceptPause);
            }
            // The wait's own error, including the cancel from resume, is ignored and accepting is
            // tried again.
            co_await pause->async_wait(asio::redirect_error(asio::use_awaitable, error));
            continue;
        }
        // Over the limit the connection is accepted and closed at once, so the client is not left
        // waiting in the queue.
        if (state->open >= state->limits.maxConnections) {
            socket.close(error);
            continue;
        }
        asio::co_spawn(state->io, session(std::move(socket), state), asio::detached);
    }
}

} // namespace

// Each step throws on failure, since no error code is passed. With port 0 the system picks the
// port, which port() reports.
Server::Server(asio::io_context& io, const tcp::endpoint& endpoint, PlantService& service,
               Limits limits)
    : state_(std::make_shared<State>(io, service, limits)) {
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen(asio::socket_base::max_listen_connections);
}

// Only the acceptor closes; running sessions hold the shared State until they end.
Server::~Server() {
    stop();
}

unsigned short Server::port() const {
    return state_->acceptor.local_endpoint().port();
}

// The loop and the sessions read the hooks only when they need them, so the hooks may be set
// before or after this call.
void Server::start() {
    asio::co_spawn(state_->io, acceptAll(state_), asio::detached);
}

std::size_t Server::failedAccepts() const {
    return state_->failedAccepts;
}

void Server::onConnectionEnded(std::function<void()> ended) {
    state_->connectionEnded = std::move(ended);
}

void Server::replaceAcceptPause(std::function<void(std::function<void()> resume)> pause) {
    state_->acceptPause = std::move(pause);
}

void Server::stop() {
    boost::system::error_code ignored;
    state_->acceptor.close(ignored);
}

} // namespace service
