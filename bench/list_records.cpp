// bench_list_records <data-home> [runs]: the local store's own listRecords on the database file of
// the application whose data home is <data-home> (filled by plant-store-fill): the baseline of
// opening the register screen in tests/e2e/bench-scale.mjs. Beside it the floor: the count of
// the rows and the first screenful of them, asked of SQLite directly on a connection opened for
// it; and the listing the screens share, asked again with the file unchanged. Prints the records
// listed, the median and fastest of the runs and the medians of the floor and of the shared
// listing, in milliseconds, as one JSON line; with the listing opened, the time until the whole
// listing, read off the UI thread, takes its place and the UI thread's CPU time in taking it.
#include "support/StoreFill.hpp"

#include <core/UiLoop.hpp>
#include <records/LocalStore.hpp>
#include <records/Register.hpp>
#include <records/StoragePlatformService.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Dependency.hpp>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Rows a register screen draws first: a screenful and one either side.
constexpr int ScreenfulRows = 36;

double since(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
        .count();
}

// Opens the file, counts the rows, reads the first screenful of them and closes it again.
void countAndFirstScreenful(const std::string& file) {
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(database);
        throw std::runtime_error("cannot open " + file);
    }
    auto run = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(database));
        }
        std::size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            }
        }
        sqlite3_finalize(statement);
        return bytes;
    };
    run("SELECT count(*) FROM \"StoredRecord\"");
    const std::string first =
        "SELECT * FROM \"StoredRecord\" ORDER BY \"id\" LIMIT " + std::to_string(ScreenfulRows);
    run(first.c_str());
    sqlite3_close(database);
}

// The CPU time of the calling thread, in milliseconds.
double threadCpu() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        (void)std::fprintf(stderr, "usage: bench_list_records <data-home> [runs]\n");
        return 2;
    }
    const int runs =
        argc == 3 ? std::max(1, static_cast<int>(std::strtol(argv[2], nullptr, 10))) : 7;
    try {
        support::useSandboxOf(argv[1]);
        const auto file =
            (std::filesystem::path(toolkit::DependencyLookup::get<records::StoragePlatformService>()
                                       .databaseFolder()) /
             res::DatabaseFileName)
                .string();
        std::vector<double> times;
        std::vector<double> floors;
        std::size_t listed = 0;
        for (int run = 0; run < runs; ++run) {
            auto started = std::chrono::steady_clock::now();
            // As the register screen lists them: open, list, close.
            records::LocalStore store;
            const auto records = store.listRecords();
            store.close();
            times.push_back(since(started));
            listed = records.size();

            started = std::chrono::steady_clock::now();
            countAndFirstScreenful(file);
            floors.push_back(since(started));
        }
        // The listing screens share, opened (the count and the first page): what the first
        // screen that lists the register costs on the UI thread. Then the rest of its ids, read
        // off the UI thread: how long until it is whole, and the UI thread's time in taking them.
        std::vector<double> whole;
        std::vector<double> untilWhole;
        std::vector<double> takingRest;
        for (int run = 0; run < runs; ++run) {
            // A new launch: a register of its own, no listing kept.
            core::UiLoop::reset();
            toolkit::DependencyLookup::clear();
            support::useSandboxOf(argv[1]);
            const auto started = std::chrono::steady_clock::now();
            records::LocalStore store;
            const auto listing = store.listShared();
            store.close();
            whole.push_back(since(started));
            const auto cpu = threadCpu();
            core::UiLoop::runUntilIdle();
            untilWhole.push_back(since(started));
            takingRest.push_back(threadCpu() - cpu);
            const auto latest = records::Register::ofLaunch().latest();
            if (!latest || !latest->isWhole() || latest->count() != listing->count()) {
                throw std::runtime_error("the listing was not made whole");
            }
        }
        // The listing screens share, asked again with the file unchanged: what a screen that
        // lists the register costs after the first.
        std::vector<double> shared;
        {
            records::LocalStore store;
            (void)store.listShared();
            core::UiLoop::runUntilIdle();
        }
        for (int run = 0; run < runs; ++run) {
            const auto started = std::chrono::steady_clock::now();
            records::LocalStore store;
            const auto listing = store.listShared();
            store.close();
            shared.push_back(since(started));
            listed = listing->count();
        }
        toolkit::DependencyLookup::clear();
        const double fastest = *std::min_element(times.begin(), times.end());
        std::printf("{\"records\":%zu,\"median\":%.3f,\"fastest\":%.3f,\"screenful\":%.3f,"
                    "\"sharedWhole\":%.3f,\"untilWhole\":%.3f,\"takingRestCpu\":%.3f,"
                    "\"sharedAgain\":%.3f}\n",
                    listed, median(times), fastest, median(floors), median(whole),
                    median(untilWhole), median(takingRest), median(shared));
    } catch (const std::exception& error) {
        (void)std::fprintf(stderr, "bench_list_records: %s\n", error.what());
        return 1;
    }
    return 0;
}
