// bench_list_records <data-home> [runs]: the local store's own listRecords on the database file of
// the application whose data home is <data-home> (filled by plant-store-fill): the baseline of
// opening the register screen in tests/e2e/bench-scale.mjs. Prints the records listed and the
// median and fastest of the runs, in milliseconds, as one JSON line.
#include "support/StoreFill.hpp"

#include <records/LocalStore.hpp>
#include <toolkit/Dependency.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_list_records <data-home> [runs]\n");
        return 2;
    }
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 7;
    try {
        support::useSandboxOf(argv[1]);
        std::vector<double> times;
        std::size_t listed = 0;
        for (int run = 0; run < runs; ++run) {
            const auto started = std::chrono::steady_clock::now();
            // As the register screen lists them: open, list, close.
            records::LocalStore store;
            const auto records = store.listRecords();
            store.close();
            times.push_back(std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - started)
                                .count());
            listed = records.size();
        }
        toolkit::DependencyLookup::clear();
        std::sort(times.begin(), times.end());
        std::printf("{\"records\":%zu,\"median\":%.3f,\"fastest\":%.3f}\n", listed,
                    times[times.size() / 2], times.front());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_list_records: %s\n", error.what());
        return 1;
    }
    return 0;
}
