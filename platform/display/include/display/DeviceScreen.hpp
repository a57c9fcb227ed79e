#pragma once
// The device screen: the key window drawn in a browser page shaped like a phone. It serves that
// page and a WebSocket on the UI loop, keeps every connected page in step with the window and
// alerts, and turns the page's touches into the person's actions.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace display {

namespace detail {
class Server;
class HeapReport;
} // namespace detail

struct Settings {
    std::string address = "127.0.0.1";
    std::uint16_t port = 8600; // 0: any free port
    // A connection that has not yet shown the launch's token must send its whole request within
    // this time. When every connection is taken, one of those that is past a short grace makes
    // room for a new one (one that sent part of a request and stopped first); while none is,
    // new connections wait to be accepted.
    std::chrono::milliseconds requestDeadline = std::chrono::seconds(5);
    std::size_t maxConnections = 64;
    // What may wait to go out to every page together (each message counted once, however many
    // pages it goes to), or twice the window when that is larger; past it the page furthest
    // behind is closed, and it connects again to draw the window anew.
    std::size_t queuedBytesLimit = std::size_t{64} * 1024 * 1024;

    // DEVICE_SCREEN_ADDRESS and DEVICE_SCREEN_PORT over the defaults; throws
    // std::invalid_argument when either is not usable.
    static Settings fromEnvironment();
};

// What the pages' visibility does to the application; the display knows nothing of the
// platform that owns the life-cycle.
struct Lifecycle {
    std::function<void()> enterBackground;
    std::function<void()> enterForeground;
    std::function<bool()> isForeground;
    // The person chose the device's language on the page ("de").
    std::function<void(const std::string& locale)> changeLanguage;
};

class DeviceScreen {
public:
    // Binds and serves on the UI loop at once; throws std::system_error when it cannot bind.
    // The token of the address comes from the system's random source.
    DeviceScreen(const Settings& settings, Lifecycle lifecycle);
    // Closes the listener and every connection.
    ~DeviceScreen();
    DeviceScreen(const DeviceScreen&) = delete;
    DeviceScreen& operator=(const DeviceScreen&) = delete;

    // The address to open, token included: http://127.0.0.1:8600/?token=...
    const std::string& address() const;
    std::uint16_t port() const;
    const std::string& token() const;
    // Pages connected over the socket right now.
    std::size_t connectedPages() const;
    // Bytes waiting to go out to the pages, each message counted once however many pages it
    // goes to: what slow pages cost.
    std::size_t queuedBytes() const;

    // Starts the screen from the environment's settings and prints "Device screen: <address>"
    // to stdout; prints why to stderr and returns null when it cannot start.
    static std::unique_ptr<DeviceScreen> launch(Lifecycle lifecycle);

private:
    std::shared_ptr<detail::Server> server_;
    std::shared_ptr<detail::HeapReport> heapReport_; // with HEAP_REPORT_FILE set
};

} // namespace display
