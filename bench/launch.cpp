// Launch cost: the real start-up chain up to the start screen being the key window's root,
// beside a baseline of one empty UI loop turn in the same run.
#include <app/Main.hpp>
#include <ios/UIKit.hpp>
#include <toolkit/Application.hpp>
#include <toolkit/UiLoop.hpp>

#include <boost/asio/io_context.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::filesystem::path sandbox() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "launch-bench-XXXXXX");
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("no temporary folder");
        }
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void BM_EmptyLoopTurn(benchmark::State& state) {
    for (auto _ : state) {
        bool ran = false;
        toolkit::UiLoop::post([&] { ran = true; });
        toolkit::UiLoop::context().restart();
        toolkit::UiLoop::context().poll();
        benchmark::DoNotOptimize(ran);
    }
}
BENCHMARK(BM_EmptyLoopTurn);

void BM_LaunchToStartScreen(benchmark::State& state) {
    ::setenv("XDG_DATA_HOME", sandbox().c_str(), 1);
    char name[] = "plant-register";
    char* argv[] = {name, nullptr};
    for (auto _ : state) {
        ios::LaunchControl::setDeferMainLoop(true);
        auto start = std::chrono::steady_clock::now();
        app::main(1, argv);
        auto* window = toolkit::Window::key();
        if (!window || !window->rootPage()) {
            state.SkipWithError("no start screen after launch");
            break;
        }
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        ios::LaunchControl::shutdown();
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_KiB"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(BM_LaunchToStartScreen)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
