#pragma once
// The HTTP side of the stand-in service, on one io_context.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace service {

class PlantService;

// What one client may hold; tests make them small.
struct Limits {
    // Connections open at once; one more is closed as soon as it is accepted.
    std::size_t maxConnections = 128;
    // Time to send a whole request, and to wait with an open connection between requests.
    std::chrono::milliseconds idle = std::chrono::seconds(5);
    // Pause after the listener failed to accept (out of descriptors, say) before it tries again.
    std::chrono::milliseconds acceptPause = std::chrono::milliseconds(100);
};

class Server {
public:
    // Binds at once (throws when the address is taken); serves once start() has been called.
    Server(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
           PlantService& service, Limits limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    unsigned short port() const;
    void start();
    void stop();
    // Accepts that failed so far (out of descriptors, say); readable from any thread.
    std::size_t failedAccepts() const;

    // Before start(), for whoever watches the server (tests wait on these instead of the clock).
    // Called on the server's thread when a connection it served has ended, its place free again.
    void onConnectionEnded(std::function<void()> ended);
    // Replaces the timed pause after a failed accept: `pause` is called on the server's thread
    // with what ends that pause, which may be called from any thread while the server runs.
    void replaceAcceptPause(std::function<void(std::function<void()> resume)> pause);

    struct State; // the acceptor and what it serves

private:
    std::shared_ptr<State> state_;
};

} // namespace service
