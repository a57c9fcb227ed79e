#pragma once
// What every benchmark program shares: each piece of work is measured as "<work>/ours" beside
// "<work>/baseline" (today's comparison, which repeats our own design) and "<work>/floor..."
// (the least the work can cost), all in one run, repeated and in random order so that the load
// of the machine falls on every side alike. At the end a table gives each side's median and
// ours as a ratio to it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace bench {

class FloorReporter : public benchmark::ConsoleReporter {
public:
    // Coloured on a terminal only: a table written to a file stays plain.
    FloorReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // The median of the repetitions; a single run stands for itself.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (!median && run.run_type != Run::RT_Iteration)) {
                continue;
            }
            const std::string name = run.run_name.function_name;
            const auto slash = name.rfind('/');
            if (slash == std::string::npos) {
                continue;
            }
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto& sides = works_[name.substr(0, slash)];
            const std::string side = name.substr(slash + 1);
            auto found = std::find_if(sides.begin(), sides.end(),
                                      [&](const Side& s) { return s.name == side; });
            if (found == sides.end()) {
                sides.push_back({side, seconds, median});
            } else if (median || !found->median) {
                *found = {side, seconds, median};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // One line per work: ours, then the baseline, the floors and any other side, each with
    // ours divided by it.
    void printTable() const {
        std::printf("\nmedians; in brackets ours / that side\n");
        for (auto [work, sides] : works_) {
            auto rank = [](const Side& side) {
                return side.name == "ours"              ? 0
                       : side.name == "baseline"        ? 1
                       : side.name.starts_with("floor") ? 2
                                                        : 3;
            };
            std::stable_sort(sides.begin(), sides.end(),
                             [&](const Side& a, const Side& b) { return rank(a) < rank(b); });
            const Side* ours = sides.front().name == "ours" ? &sides.front() : nullptr;
            std::printf("%-22s", work.c_str());
            if (ours) {
                std::printf(" ours %s", shown(ours->seconds).c_str());
            }
            for (const auto& side : sides) {
                if (&side == ours) {
                    continue;
                }
                std::printf(" | %s %s", side.name.c_str(), shown(side.seconds).c_str());
                if (ours && side.seconds > 0) {
                    std::printf(" (%.3gx)", ours->seconds / side.seconds);
                }
            }
            std::printf("\n");
        }
    }

private:
    struct Side {
        std::string name;
        double seconds;
        bool median;
    };

    static std::string shown(double seconds) {
        char text[32];
        if (seconds >= 1e-3) {
            (void)std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
        } else {
            (void)std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
        }
        return text;
    }

    std::map<std::string, std::vector<Side>> works_;
};

// Runs the registered benchmarks, repeated and interleaved unless the command line says
// otherwise, and prints the table of ratios. Returns main's exit status.
inline int runBesideFloors(int argc, char** argv) {
    std::vector<std::string> defaults = {
        "--benchmark_repetitions=10",
        "--benchmark_enable_random_interleaving=true",
        "--benchmark_min_time=0.1",
        "--benchmark_display_aggregates_only=true",
    };
    std::vector<char*> arguments{argv[0]};
    for (auto& option : defaults) {
        const auto flag = std::string_view(option).substr(0, option.find('=') + 1);
        bool given = false;
        for (int i = 1; i < argc; ++i) {
            given = given || std::string_view(argv[i]).starts_with(flag);
        }
        if (!given) {
            arguments.push_back(option.data());
        }
    }
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    FloorReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
