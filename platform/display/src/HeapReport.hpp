#pragma once
// For measurements from outside: with HEAP_REPORT_FILE set, each SIGUSR2 writes the heap in use
// (glibc's figures) to that file, on the UI loop, between two of its turns, and the longest the
// loop was held up since the report before: a beat every 2 ms, and the most one came late.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>

#include <cstdint>
#include <memory>
#include <string>

namespace display::detail {

class HeapReport : public std::enable_shared_from_this<HeapReport> {
public:
    // None when HEAP_REPORT_FILE is not set.
    static std::shared_ptr<HeapReport> fromEnvironment(boost::asio::io_context& context);
    HeapReport(boost::asio::io_context& context, std::string file);
    void start();
    void stop();

private:
    void write();
    void beat();

    boost::asio::signal_set signals_;
    boost::asio::steady_timer beat_;
    std::string file_;
    std::uint64_t reports_ = 0;
    std::chrono::steady_clock::duration longestLate_{};
};

} // namespace display::detail
