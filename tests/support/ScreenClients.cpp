/*
 * Network clients that reach the application's server over loopback from inside the test, on the
 * same io_context as the UI loop. The one-shot helpers, KeptAlive and PageClient start
 * asynchronous operations whose handlers set local flags, then pump the loop with runUntil until
 * the flag is set. On a timeout they close the socket and pump again, so every handler that
 * captured locals by reference has run before those locals go. SlowClient keeps its state in a
 * shared_ptr so pending handlers outlive the object. BurstPage uses blocking calls on its own
 * io_context in a second thread, while the calling thread pumps the UI loop so the server can
 * answer.
 */
#include "support/ScreenClients.hpp"

#include <core/UiLoop.hpp>

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace support {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using namespace std::chrono_literals;

tcp::endpoint loopback(std::uint16_t port) {
    return {asio::ip::make_address("127.0.0.1"), port};
}

} // namespace

// Unlike AppDriver::runUntil, this returns false instead of throwing. It runs at most one handler
// per 10 ms slice.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto& loop = core::UiLoop::context();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // An io_context that ran out of work is stopped, so it has to be restarted before each
        // run.
        loop.restart();
        loop.run_one_for(10ms);
    }
    return true;
}

int fetch(std::uint16_t port, const std::string& target, const std::optional<std::string>& host,
          std::chrono::milliseconds pause) {
    beast::tcp_stream stream(core::UiLoop::context());
    asio::steady_timer moment(core::UiLoop::context());
    http::request<http::empty_body> request(http::verb::get, target, 11);
    if (host) {
        request.set(http::field::host, *host);
    }
    http::response<http::string_body> response;
    beast::flat_buffer buffer;
    bool done = false;
    beast::error_code failure;
    const auto exchange = [&] {
        http::async_write(stream, request, [&](beast::error_code error, std::size_t) {
            if (error) {
                failure = error;
                done = true;
                return;
            }
            http::async_read(stream, buffer, response, [&](beast::error_code error, std::size_t) {
                failure = error;
                done = true;
            });
        });
    };
    stream.async_connect(loopback(port), [&](beast::error_code error) {
        if (error) {
            failure = error;
            done = true;
            return;
        }
        // The connection sits open for `pause` before the request is written, which lets a test
        // hold a silent connection.
        moment.expires_after(pause);
        moment.async_wait([&](beast::error_code) { exchange(); });
    });
    // After a timeout, closing the stream makes the pending handlers finish with an error; they
    // must run before the locals they reference go.
    if (!runUntil([&] { return done; })) {
        stream.close();
        runUntil([&] { return done; });
    }
    // Any connect, write or read error gives 0; otherwise the response's status.
    return failure ? 0 : static_cast<int>(response.result_int());
}

std::optional<std::string> replyTo(std::uint16_t port, const std::string& bytes) {
    tcp::socket socket(core::UiLoop::context());
    std::string reply;
    std::array<char, 4096> chunk{};
    bool done = false;
    // A refusal may come first; the connection must end after it.
    std::function<void(beast::error_code, std::size_t)> readOn = [&](beast::error_code error,
                                                                     std::size_t size) {
        // Bytes are appended before the error is checked, so data that arrives together with the
        // end of the stream is kept.
        reply.append(chunk.data(), size);
        if (error) {
            done = true;
            return;
        }
        // Each read starts the next one until the peer closes or an error comes.
        socket.async_read_some(asio::buffer(chunk), readOn);
    };
    socket.async_connect(loopback(port), [&](beast::error_code error) {
        if (error) {
            done = true;
            return;
        }
        // The write result is ignored, and reading starts anyway through readOn with no error and
        // size 0.
        asio::async_write(socket, asio::buffer(bytes),
                          [&](beast::error_code, std::size_t) { readOn({}, 0); });
    });
    // A timeout gives nullopt. A failed connect sets done with nothing read, so it gives an empty
    // reply rather than nullopt.
    if (!runUntil([&] { return done; })) {
        socket.close();
        runUntil([&] { return done; });
        return std::nullopt;
    }
    return reply;
}

bool closesAfter(std::uint16_t port, const std::string& bytes) {
    // True when the connection ended, or never opened, within the limit.
    return replyTo(port, bytes).has_value();
}

int statusOf(std::uint16_t port, const std::string& bytes) {
    const auto reply = replyTo(port, bytes);
    // For example, "HTTP/1.1 404 Not Found" yields 404 from the three characters after the
    // 9-character prefix. A shorter or different reply gives 0.
    if (!reply || !reply->starts_with("HTTP/1.1 ") || reply->size() < 12) {
        return 0;
    }
    return std::stoi(reply->substr(9, 3));
}

// ---- SlowClient ----

struct SlowClient::State {
    tcp::socket socket{core::UiLoop::context()};
    std::string start;
    std::array<char, 512> chunk{};
    // Set once the start bytes are written, whatever the write's result.
    bool sent = false;
    // Set when connecting fails or reading ends with an error, including after the destructor
    // closes the socket.
    bool closed = false;
};

SlowClient::SlowClient(std::uint16_t port, std::string start) : state_(std::make_shared<State>()) {
    state_->start = std::move(start);
    // Each handler holds the shared state, so the socket and buffers outlive this object while
    // operations are pending.
    state_->socket.async_connect(loopback(port), [state = state_](beast::error_code error) {
        if (error) {
            state->closed = true;
            return;
        }
        asio::async_write(state->socket, asio::buffer(state->start),
                          [state](beast::error_code, std::size_t) {
                              state->sent = true;
                              // Whatever the server sends is read and discarded, only to notice
                              // when the connection ends.
                              readOn(state);
                          });
    });
}

SlowClient::~SlowClient() {
    beast::error_code ignored;
    // Closing makes pending operations end with an error, and their handlers then set closed on
    // state that they still hold.
    state_->socket.close(ignored);
}

bool SlowClient::sent() const {
    // A failed connect counts as sent, so a test waiting on sent() does not hang.
    return state_->sent || state_->closed;
}

bool SlowClient::closed() const {
    return state_->closed;
}

void SlowClient::readOn(const std::shared_ptr<State>& state) {
    state->socket.async_read_some(asio::buffer(state->chunk),
                                  [state](beast::error_code error, std::size_t) {
                                      if (error) {
                                          state->closed = true;
                                          return;
                                      }
                                      readOn(state);
                                  });
}

// ---- KeptAlive ----

struct KeptAlive::Link {
    beast::tcp_stream stream{core::UiLoop::context()};
    beast::flat_buffer buffer;
    http::request<http::empty_body> request;
    http::response<http::string_body> response;
};

// The connection is made lazily, by the first get.
KeptAlive::KeptAlive(std::uint16_t port) : port_(port), link_(std::make_unique<Link>()) {}

KeptAlive::~KeptAlive() = default;

int KeptAlive::get(const std::string& target, const std::string& host) {
    bool done = false;
    beast::error_code failure;
    const auto exchange = [&] {
        // Request and response live in Link because the asynchronous write and read refer to them
        // until they finish.
        link_->request = {http::verb::get, target, 11};
        link_->request.set(http::field::host, host);
        link_->request.keep_alive(true);
        // Each read parses into a fresh response instead of one already holding the last reply.
        link_->response = {};
        http::async_write(link_->stream, link_->request, [&](beast::error_code error, std::size_t) {
            if (error) {
                failure = error;
                done = true;
                return;
            }
            http::async_read(link_->stream, link_->buffer, link_->response,
                             [&](beast::error_code error, std::size_t) {
                                 failure = error;
                                 done = true;
                             });
        });
    };
    // connected_ is set before the connect finishes; every later get reuses the same stream.
    if (!connected_) {
        connected_ = true;
        link_->stream.async_connect(loopback(port_), [&](beast::error_code error) {
            if (error) {
                failure = error;
                done = true;
                return;
            }
            exchange();
        });
    } else {
        exchange();
    }
    if (!runUntil([&] { return done; })) {
        // After a timeout the stream is closed, so later gets on this object meet a closed
        // connection.
        link_->stream.close();
        runUntil([&] { return done; });
    }
    return failure ? 0 : static_cast<int>(link_->response.result_int());
}

// ---- PageClient ----

struct PageClient::Link {
    websocket::stream<beast::tcp_stream> ws{core::UiLoop::context()};
    beast::flat_buffer buffer;
};

PageClient::PageClient() : link_(std::make_unique<Link>()) {}

PageClient::~PageClient() = default;

CloseReason PageClient::closeReason() const {
    const auto& reason = link_->ws.reason();
    // Copies the code and text of the close frame the stream received.
    return {static_cast<std::uint16_t>(reason.code),
            std::string(reason.reason.data(), reason.reason.size())};
}

void PageClient::shrinkReceiveBuffer() {
    auto& socket = beast::get_lowest_layer(link_->ws).socket();
    // Opening the socket early lets the small receive buffer be set before connecting. asio's
    // connect keeps an already-open socket, so this must be called before open.
    socket.open(tcp::v4());
    socket.set_option(asio::socket_base::receive_buffer_size(4096));
}

int PageClient::open(std::uint16_t port, const std::string& target, const std::string& host,
                     const std::optional<std::string>& origin) {
    // The Origin header is added to the handshake only when one is given.
    link_->ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& r) {
        if (origin) {
            r.set(http::field::origin, *origin);
        }
    }));
    websocket::response_type response;
    bool done = false;
    beast::error_code failure;
    beast::get_lowest_layer(link_->ws).async_connect(loopback(port), [&](beast::error_code error) {
        if (error) {
            failure = error;
            done = true;
            return;
        }
        beast::error_code ignored;
        // Small messages are sent without Nagle delay; a failure to set this is ignored.
        beast::get_lowest_layer(link_->ws).socket().set_option(tcp::no_delay(true), ignored);
        link_->ws.async_handshake(response, host, target, [&](beast::error_code error) {
            failure = error;
            done = true;
        });
    });
    wait(done);
    // Success gives 101. Otherwise it gives the status of whatever handshake response was read.
    return failure ? static_cast<int>(response.result_int()) : 101;
}

void PageClient::send(const std::string& text) {
    bool done = false;
    link_->ws.text(true);
    // Write errors are ignored; only completion is awaited.
    link_->ws.async_write(asio::buffer(text), [&](beast::error_code, std::size_t) { done = true; });
    wait(done);
}

void PageClient::send(const json& message) {
    send(message.dump());
}

std::optional<json> PageClient::receive(std::chrono::milliseconds limit) {
    // The buffer is cleared so it holds only this message.
    link_->buffer.clear();
    bool done = false;
    beast::error_code failure;
    link_->ws.async_read(link_->buffer, [&](beast::error_code error, std::size_t) {
        failure = error;
        done = true;
    });
    // On timeout, wait closes the socket, so a receive that times out ends the connection.
    wait(done, limit);
    if (failure) {
        return std::nullopt;
    }
    // The text must be JSON; json::parse throws otherwise.
    return json::parse(beast::buffers_to_string(link_->buffer.data()));
}

json PageClient::nextState() {
    // Messages that absorb does not take are skipped. The first one it takes returns the model as
    // it then stands.
    while (auto message = receive()) {
        if (absorb(*message)) {
            return model();
        }
    }
    ADD_FAILURE() << "no state came";
    return json::object();
}

std::vector<json> PageClient::statesBeforePong() {
    // For example, the first ping carries seq 1,000,001 and the next 1,000,002. Only a pong with
    // that seq ends the wait.
    const auto seq = ++pings_ + 1'000'000;
    send(json{{"type", "ping"}, {"seq", seq}});
    std::vector<json> states;
    while (auto message = receive()) {
        if ((*message)["type"] == "pong" && (*message)["seq"] == seq) {
            return states;
        }
        // Every message absorbed before the pong adds a copy of the model.
        if (absorb(*message)) {
            states.push_back(model());
        }
    }
    ADD_FAILURE() << "no pong came";
    return states;
}

json PageClient::stateWhere(const std::function<bool(const json&)>& wanted) {
    // At most 20 states are looked at. An empty state means nextState got nothing and is returned
    // at once.
    for (int i = 0; i < 20; ++i) {
        json state = nextState();
        if (state.empty() || wanted(state)) {
            return state;
        }
    }
    ADD_FAILURE() << "no such state came";
    return json::object();
}

void PageClient::wait(bool& done, std::chrono::milliseconds limit) {
    if (!runUntil([&] { return done; }, limit)) {
        beast::error_code ignored;
        beast::get_lowest_layer(link_->ws).socket().close(ignored);
        // After closing the socket, the loop runs until the pending handler has set done.
        runUntil([&] { return done; });
    }
}

// ---- BurstPage ----

struct BurstPage::Link {
    asio::io_context io;
    // A private context, because the blocking calls run on another thread and must not touch the
    // UI loop's context.
    websocket::stream<tcp::socket> ws{io};
};

BurstPage::BurstPage() : link_(std::make_unique<Link>()) {}

BurstPage::~BurstPage() = default;

// The worker blocks on the socket. With serve set, this thread pumps the UI loop for up to 10 s
// meanwhile so the server can reply. It then joins either way; without serve it joins straight
// away.
void BurstPage::onItsThread(const std::function<void()>& work, bool serve) {
    std::atomic<bool> done = false;
    std::thread thread([&] {
        work();
        done = true;
    });
    if (serve) {
        runUntil([&] { return done.load(); }, 10s);
    }
    thread.join();
}

void BurstPage::open(std::uint16_t port, const std::string& target, const std::string& host,
                     const std::string& origin) {
    auto& ws = link_->ws;
    onItsThread(
        [&] {
            // A blocking connect on the worker thread.
            ws.next_layer().connect(loopback(port));
            // Each message leaves at once, as a browser sends them.
            ws.next_layer().set_option(tcp::no_delay(true));
            ws.set_option(websocket::stream_base::decorator(
                [origin](websocket::request_type& r) { r.set(http::field::origin, origin); }));
            ws.handshake(host, target);
        },
        true);
    // The handshake is expected to be followed by messages up to a state message.
    EXPECT_TRUE(nextMessages([](const json& m) { return m["type"] == "state"; }).size());
}

void BurstPage::sendAll(const std::vector<json>& messages) {
    auto& ws = link_->ws;
    onItsThread(
        [&] {
            ws.text(true);
            for (const auto& message : messages) {
                // All messages are written back to back, with no loop turn between them.
                ws.write(asio::buffer(message.dump()));
            }
        },
        false);
}

std::vector<json> BurstPage::nextMessages(const std::function<bool(const json&)>& last) {
    auto& ws = link_->ws;
    std::vector<json> read;
    onItsThread(
        [&] {
            beast::error_code failure;
            // Reads until a read error or until `last` accepts a message. The accepted message is
            // included in the result.
            while (!failure) {
                beast::flat_buffer buffer;
                ws.read(buffer, failure);
                if (!failure) {
                    read.push_back(json::parse(beast::buffers_to_string(buffer.data())));
                    if (last(read.back())) {
                        return;
                    }
                }
            }
        },
        true);
    return read;
}

} // namespace support
