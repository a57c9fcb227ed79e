#pragma once
// A real loopback HTTP server for flow tests. It runs on its own thread, never on the UI loop,
// answers with scripted replies and records every request it received. It keeps connections
// open between requests, as real servers do, and may speak TLS with a test certificate.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {
namespace detail {
struct TestServerState;
}

// Holds the replies that wait on it until the test opens it.
class Gate {
public:
    void open() { open_ = true; }
    bool isOpen() const { return open_; }

private:
    std::atomic<bool> open_ = false;
};

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::string charset; // appended to the Content-Type as "; charset=..." when not empty
    std::vector<std::pair<std::string, std::string>> headers; // further headers, as they are
    // A latency before anything is sent, for measurements (bench/); a test holds a reply with
    // `gate` instead, so that it never waits on the clock.
    std::chrono::milliseconds delay{0};
    std::size_t chunkSize = 0; // above 0: the body goes out chunked, in pieces this big
    // The connection is reset after this many bytes of the body as sent (a broken reply).
    std::optional<std::size_t> resetAfter;
    // The body goes out gzip-compressed (Content-Encoding: gzip) when the request accepts gzip.
    bool gzip = false;
    // Nothing is sent until this gate opens (after any delay).
    std::shared_ptr<Gate> gate;
    // The body alone, with no status line or headers, and then the end of the connection: an
    // HTTP/0.9 reply.
    bool headless = false;

    static ScriptedReply json(std::string body, int status = 200);
    // A redirect to `location` (absolute, or relative to the request), with an empty body.
    static ScriptedReply redirect(std::string location, int status = 302);
    // An error page of a web server that is not the plant service: HTML, not JSON.
    static ScriptedReply page(int status, std::string html);
};

// A request as the server received it.
struct ReceivedRequest {
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t connection = 0; // the number of the connection it came on, counted from 1

    // The first header of that name (case-insensitive), or none.
    std::optional<std::string> header(std::string_view name) const;
};

enum class Transport { Plain, Secure };

class TestServer {
public:
    using Responder = std::function<ScriptedReply(const std::string& target)>;

    // A Secure server speaks TLS with the test certificate (certificateFile()), made for
    // 127.0.0.1 and localhost; a client must be told to trust it.
    explicit TestServer(Transport transport = Transport::Plain);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // http://127.0.0.1:<port>/, or https:// for a Secure server.
    std::string baseAddress() const;
    unsigned short port() const;

    // Replies to each request whose target, without its leading "/", starts with `prefix` (the
    // longest matching prefix wins; "" matches all). Unmatched requests get 404 with a JSON body.
    void on(std::string prefix, ScriptedReply reply);
    void on(std::string prefix, Responder responder);

    // The request targets received, exactly as sent, in order of arrival.
    std::vector<std::string> targets() const;
    std::vector<ReceivedRequest> requests() const;
    std::size_t requestCount() const;
    // Waits (on the calling thread, not the loop) until `count` requests have been received;
    // false when `limit` passes first.
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // The targets of the requests whose client closed the connection while their reply was
    // held by its gate (plain connections only), in order.
    std::vector<std::string> abandoned() const;
    // Waits until `count` requests have been abandoned; false when `limit` passes first.
    bool waitForAbandoned(std::size_t count,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // Forgets the replies and the requests.
    void clear();

    // The PEM file of the test certificate: test-only, made when the tests are built.
    static std::string certificateFile();

private:
    std::unique_ptr<detail::TestServerState> state_;
};

// A loopback port that refuses connections, for as long as the test program runs.
unsigned short closedPort();

// A loopback port whose queue of waiting connections is full: a new connection is never
// answered, as with a host that is down or behind a firewall that drops what it does not let in.
class UnansweringPort {
public:
    UnansweringPort();
    ~UnansweringPort();
    UnansweringPort(const UnansweringPort&) = delete;
    UnansweringPort& operator=(const UnansweringPort&) = delete;
    unsigned short port() const { return port_; }

private:
    int listener_ = -1;
    std::vector<int> waiting_;
    unsigned short port_ = 0;
};

} // namespace support
