// Launch cost. From outside: exec of the application to the first page of its device screen
// served, beside a trivial C++ server that serves a page (the floor). From inside: the start-up
// chain up to the start screen being the key window's root, in units of one empty UI loop turn.
#include "FirstPage.hpp"
#include "Floor.hpp"

#include <app/Main.hpp>
#include <core/UiLoop.hpp>
#include <ios/UIKit.hpp>
#include <toolkit/Application.hpp>

#include <boost/asio/io_context.hpp>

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
        core::UiLoop::post([&] { ran = true; });
        core::UiLoop::context().restart();
        core::UiLoop::context().poll();
        benchmark::DoNotOptimize(ran);
    }
}
BENCHMARK(BM_EmptyLoopTurn)->Name("LaunchInProcess/empty_loop_turn");

void BM_LaunchToStartScreen(benchmark::State& state) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): set before the launch starts any thread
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
BENCHMARK(BM_LaunchToStartScreen)->Name("LaunchInProcess/ours")->UseManualTime();

void ExecToFirstPage(benchmark::State& state, const char* program) {
    bench::FirstPage launch(program);
    for (auto _ : state) {
        try {
            state.SetIterationTime(launch.measure().count());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}
BENCHMARK_CAPTURE(ExecToFirstPage, ours, APPLICATION_PROGRAM)
    ->Name("ExecToFirstPage/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExecToFirstPage, floor, TRIVIAL_SERVER_PROGRAM)
    ->Name("ExecToFirstPage/floor")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::runBesideFloors(argc, argv);
}
