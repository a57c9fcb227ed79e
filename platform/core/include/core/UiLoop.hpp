#pragma once
// The UI thread's event loop. Every view, screen, flow and store call runs on it.
#include <chrono>
#include <cstdint>
#include <functional>

namespace boost::asio {
class io_context;
}

namespace core {

class UiLoop {
public:
    // The loop of the process; replaced by reset() between test launches.
    static boost::asio::io_context& context();
    static void post(std::function<void()> work);

    // Runs the loop on the calling thread until stop().
    static void run();
    static void stop();

    // For measurements from outside: once asked, the loop keeps the longest busy stretch of its
    // thread (the CPU time it used from one moment with nothing ready to the next), from its
    // thread's CPU clock read around each task: no timer beats on the loop to find it.
    static void watchBusyStretches();
    // The longest busy stretch since the call before (zero when not watched).
    static std::chrono::nanoseconds takeLongestBusyStretch();

    // Runs ready work until nothing is left to do and no counted work (requests, presentations)
    // is outstanding, or until `limit` has passed. Returns false when the limit was hit.
    static bool runUntilIdle(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Outstanding waits. Work waits end on their own (a request, a presentation); user waits end
    // only when a person answers (an open alert). "Idle" ignores user waits.
    enum class WaitKind { Work, User };
    class WaitCount {
    public:
        explicit WaitCount(WaitKind kind);
        ~WaitCount();
        WaitCount(const WaitCount&) = delete;
        WaitCount& operator=(const WaitCount&) = delete;

    private:
        WaitKind kind_;
    };
    static int outstanding(WaitKind kind);

    // Ends every outstanding wait, as the application starting again does, while the loop goes
    // on: the reset hooks drop what completes waits from elsewhere (the network), and a flow whose
    // resumption is already queued is freed instead of resumed.
    static void dropOutstanding();
    // How many times waits were dropped: a wait begun before the last drop never resumes.
    static std::uint64_t epoch();

    // Drops all queued work and starts a fresh loop (test launches). Reset hooks run first, so
    // that whatever completes waits from elsewhere (the network) can drop them.
    static void reset();
    static void addResetHook(std::function<void()> hook);
};

} // namespace core
