#pragma once
// For measurements from outside: with HEAP_REPORT_FILE set, each SIGUSR2 writes the heap in use
// (glibc's figures) to that file, on the UI loop, between two of its turns, and the longest busy
// stretch of the UI loop since the report before (the loop keeps it once asked; nothing beats).
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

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

    boost::asio::signal_set signals_;
    std::string file_;
    std::uint64_t reports_ = 0;
};

} // namespace display::detail
