#pragma once
// Clients of the device screen for its tests, as a browser and other programs would talk to it:
// plain and raw HTTP requests, connections that send too little, and a page's socket that draws
// the window. They run on the UI loop beside the server. Their sockets are Beast's, kept in the
// .cpp: a test that uses them needs none of Beast's headers.
#include "support/PageState.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace support {

// Runs the UI loop, which carries the server and the test's clients, until `done` or the limit.
bool runUntil(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(5));

// One GET; the response's status, 0 when the connection failed. A browser writes its request a
// moment after its connection is made (`pause`).
int fetch(std::uint16_t port, const std::string& target, const std::optional<std::string>& host,
          std::chrono::milliseconds pause = std::chrono::milliseconds(0));

// Sends raw bytes as a request and reads until the server closes; what came back, or none when
// the connection stayed open.
std::optional<std::string> replyTo(std::uint16_t port, const std::string& bytes);
bool closesAfter(std::uint16_t port, const std::string& bytes);
// The status of a raw request's answer, 0 when none came.
int statusOf(std::uint16_t port, const std::string& bytes);

// A connection that sends the start of a request and then nothing more, as a client trying to
// hold the server's connections would; it notices when the server closes it.
class SlowClient {
public:
    SlowClient(std::uint16_t port, std::string start);
    ~SlowClient();
    SlowClient(const SlowClient&) = delete;
    SlowClient& operator=(const SlowClient&) = delete;

    bool sent() const;
    bool closed() const;

private:
    struct State;
    static void readOn(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

// Several GETs over one kept-alive connection.
class KeptAlive {
public:
    explicit KeptAlive(std::uint16_t port);
    ~KeptAlive();
    KeptAlive(const KeptAlive&) = delete;
    KeptAlive& operator=(const KeptAlive&) = delete;
    // The status, 0 when the exchange failed.
    int get(const std::string& target, const std::string& host);

private:
    struct Link;
    std::uint16_t port_;
    bool connected_ = false;
    std::unique_ptr<Link> link_;
};

// Why a server closed a page's socket: the WebSocket close code and its reason.
struct CloseReason {
    std::uint16_t code = 0;
    std::string reason;
};
// The close code of a server that has no room for the page now.
constexpr std::uint16_t TryAgainLater = 1013;

// A page's socket, as the browser opens it.
class PageClient {
public:
    PageClient();
    ~PageClient();
    PageClient(const PageClient&) = delete;
    PageClient& operator=(const PageClient&) = delete;

    // A page on a slow link: the socket takes in little at a time. Call before open.
    void shrinkReceiveBuffer();

    // 101 when the server took the socket, else the status it answered with (0: no answer).
    int open(std::uint16_t port, const std::string& target, const std::string& host,
             const std::optional<std::string>& origin);

    void send(const std::string& text);
    void send(const nlohmann::json& message);

    // The next message; none when the socket closed or nothing came in time.
    std::optional<nlohmann::json>
    receive(std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Why the server closed the socket, once a receive found it closed.
    CloseReason closeReason() const;

    // The window as this page draws it after the next snapshot or changes the server sends,
    // skipping replies.
    nlohmann::json nextState();
    // Sends a ping and reads up to its pong. Returns the window after each message before it.
    std::vector<nlohmann::json> statesBeforePong();
    // Waits for a state that satisfies `wanted`.
    nlohmann::json stateWhere(const std::function<bool(const nlohmann::json&)>& wanted);

    // The window as drawn from the first snapshot and every change since.
    const nlohmann::json& model() const { return drawn_.window(); }
    // The changes messages this page received, as sent.
    const std::vector<std::string>& changeTexts() const { return drawn_.changeTexts(); }
    // Draws a message of the window as the page script does; false for a reply.
    bool absorb(const nlohmann::json& message) { return drawn_.take(message); }

private:
    void wait(bool& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

    struct Link;
    std::unique_ptr<Link> link_;
    int pings_ = 0;
    PageState drawn_;
};

// A page whose socket is used on a thread of its own, so that what it sends piles up in the
// socket while the loop stands still, as it does behind a busy UI thread.
class BurstPage {
public:
    BurstPage();
    ~BurstPage();
    BurstPage(const BurstPage&) = delete;
    BurstPage& operator=(const BurstPage&) = delete;

    void open(std::uint16_t port, const std::string& target, const std::string& host,
              const std::string& origin);
    void sendAll(const std::vector<nlohmann::json>& messages);
    // The messages up to the first that `last` holds for, that one included.
    std::vector<nlohmann::json>
    nextMessages(const std::function<bool(const nlohmann::json&)>& last);

private:
    // Runs `work` on the page's thread, running the loop meanwhile when `serve` (the server must
    // answer) or not at all (what is sent waits in the socket).
    static void onItsThread(const std::function<void()>& work, bool serve);

    struct Link;
    std::unique_ptr<Link> link_;
};

} // namespace support
