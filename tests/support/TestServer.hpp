#pragma once
// A real loopback HTTP server for flow tests. It runs on its own thread, never on the UI loop,
// answers with scripted replies and records every request target it received.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {
namespace detail {
struct TestServerState;
}

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::string charset; // appended to the Content-Type as "; charset=..." when not empty
    std::vector<std::pair<std::string, std::string>> headers; // further headers, as they are
    std::chrono::milliseconds delay{0};                       // before anything is sent
    std::size_t chunkSize = 0; // above 0: the body goes out chunked, in pieces this big
    // The connection is reset after this many bytes of the body as sent (a broken reply).
    std::optional<std::size_t> resetAfter;

    static ScriptedReply json(std::string body, int status = 200);
    // A redirect to `location` (absolute, or relative to the request), with an empty body.
    static ScriptedReply redirect(std::string location, int status = 302);
};

class TestServer {
public:
    using Responder = std::function<ScriptedReply(const std::string& target)>;

    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // http://127.0.0.1:<port>/
    std::string baseAddress() const;
    unsigned short port() const;

    // Replies to each request whose target, without its leading "/", starts with `prefix` (the
    // longest matching prefix wins; "" matches all). Unmatched requests get 404 with a JSON body.
    void on(std::string prefix, ScriptedReply reply);
    void on(std::string prefix, Responder responder);

    // The request targets received, exactly as sent, in order of arrival.
    std::vector<std::string> targets() const;
    std::size_t requestCount() const;
    // Forgets the replies and the targets.
    void clear();

private:
    std::unique_ptr<detail::TestServerState> state_;
};

// A loopback port that nobody listens on.
unsigned short closedPort();

} // namespace support
