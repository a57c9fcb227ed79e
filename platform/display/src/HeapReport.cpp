#include "HeapReport.hpp"

#include <malloc.h>

#include <algorithm>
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
    report->beat();
    return report;
}

HeapReport::HeapReport(boost::asio::io_context& context, std::string file)
    : signals_(context, SIGUSR2), beat_(context), file_(std::move(file)) {}

namespace {
constexpr auto BeatEvery = std::chrono::milliseconds(2);
}

void HeapReport::beat() {
    beat_.expires_after(BeatEvery);
    beat_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
        auto self = weak.lock();
        if (error || !self) {
            return;
        }
        const auto late = std::chrono::steady_clock::now() - self->beat_.expiry();
        self->longestLate_ = std::max(self->longestLate_, late);
        self->beat();
    });
}

void HeapReport::start() {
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
    beat_.cancel();
}

void HeapReport::write() {
    const struct mallinfo2 info = ::mallinfo2();
    // Written beside, then put in place: a reader never sees half a report.
    const auto written = file_ + ".next";
    {
        std::ofstream out(written, std::ios::trunc);
        out << "{\"report\":" << ++reports_ << ",\"inUse\":" << info.uordblks + info.hblkhd
            << ",\"mapped\":" << info.hblkhd << ",\"arena\":" << info.arena
            << ",\"free\":" << info.fordblks << ",\"longestLateMicroseconds\":"
            << std::chrono::duration_cast<std::chrono::microseconds>(longestLate_).count() << "}\n";
        longestLate_ = {};
    }
    std::error_code ignored;
    std::filesystem::rename(written, file_, ignored);
}

} // namespace display::detail
