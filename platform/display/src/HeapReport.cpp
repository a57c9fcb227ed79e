/*
 * Writes heap figures to a file each time the process gets SIGUSR2, but only when HEAP_REPORT_FILE
 * is set. fromEnvironment creates the report, arms the first wait and asks the UI loop to measure
 * its busy stretches. Each signal's handler runs on the given io_context, writes one report and
 * arms the next wait. stop cancels the wait, which ends the chain.
 */
#include "HeapReport.hpp"

#include <core/UiLoop.hpp>

#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace display::detail {

std::shared_ptr<HeapReport> HeapReport::fromEnvironment(boost::asio::io_context& context) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read once at launch, before any other thread
    const char* file = std::getenv("HEAP_REPORT_FILE");
    if (!file || !*file) {
        return nullptr;
    }
    auto report = std::make_shared<HeapReport>(context, file);
    report->start();
    core::UiLoop::watchBusyStretches();
    return report;
}

HeapReport::HeapReport(boost::asio::io_context& context, std::string file)
    : signals_(context, SIGUSR2), file_(std::move(file)) {}

void HeapReport::start() {
    // Only a weak reference is captured, so a pending wait does not keep the report alive; once
    // the last owner drops it, the handler returns without arming again.
    signals_.async_wait([weak = weak_from_this()](const boost::system::error_code& error, int) {
        auto self = weak.lock();
        if (error || !self) {
            return;
        }
        self->write();
        self->start();
    });
}

void HeapReport::stop() {
    boost::system::error_code ignored;
    signals_.cancel(ignored);
}

void HeapReport::write() {
    const struct mallinfo2 info = ::mallinfo2();
    // Written beside, then put in place: a reader never sees half a report.
    const auto written = file_ + ".next";
    {
        std::ofstream out(written, std::ios::trunc);
        // inUse adds the arena bytes in use to the mapped bytes; reports_ is incremented first, so
        // the first report is numbered 1.
        out << "{\"report\":" << ++reports_ << ",\"inUse\":" << info.uordblks + info.hblkhd
            << ",\"mapped\":" << info.hblkhd << ",\"arena\":" << info.arena
            << ",\"free\":" << info.fordblks << ",\"longestBusyMicroseconds\":"
            << std::chrono::duration_cast<std::chrono::microseconds>(
                   core::UiLoop::takeLongestBusyStretch())
                   .count()
            << "}\n";
    }
    std::error_code ignored;
    // A failed rename is ignored: the last complete report stays in place and the ".next" file is
    // left beside it.
    std::filesystem::rename(written, file_, ignored);
}

} // namespace display::detail
