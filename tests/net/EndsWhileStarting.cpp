// A program that asks for something and ends at once, while the network thread is still
// loading and starting the network library. It must end as cleanly as it began.
#include <core/Flow.hpp>
#include <net/HttpClient.hpp>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

core::Flow ask() {
    try {
        const net::HttpClient client("http://127.0.0.1:1/");
        (void)co_await client.get("plants", {});
    } catch (const net::HttpError&) {
    }
}

} // namespace

// Given a number, waits that many microseconds before ending, so that a row of runs ends at
// each step of the start.
int main(int argc, char** argv) {
    ask(); // starts the transfer; its reply is not waited for
    if (argc > 1) {
        std::this_thread::sleep_for(std::chrono::microseconds(std::strtol(argv[1], nullptr, 10)));
    }
    return 0; // the end of the process, as exit() is
}
