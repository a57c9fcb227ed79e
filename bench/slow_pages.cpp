// What pages that never read cost the application: a page with a 4 MiB entry text and a label
// that changes by 64 KiB a turn, with 30 pages on slow links joining one after another, beside a
// single such page (the baseline). Each side reports the most bytes queued to the pages and how
// far the heap in use rose above the start of its run; a copy of the window per page would
// cost at least pages times the window, reported as `copies_MiB`.
#include "support/AppDriver.hpp"
#include "support/ScreenClients.hpp"

#include <display/DeviceScreen.hpp>
#include <toolkit/Page.hpp>
#include <toolkit/Views.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double MiB = 1024.0 * 1024.0;
constexpr std::size_t Window = std::size_t{4} * 1024 * 1024;
constexpr std::size_t Change = std::size_t{64} * 1024;
constexpr int Turns = 1500;

// The heap this process has in use, in bytes: unlike its resident size, it falls again when the
// memory is given back, whether or not the allocator keeps the pages.
double heapInUse() {
    const auto info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

struct Cost {
    double queued = 0;
    double risen = 0;
    bool allJoined = true;
};

// One screen with `pages` slow pages joining while the label changes.
Cost slowPages(support::AppDriver& app, toolkit::Label& changing, int pages) {
    display::DeviceScreen screen({.address = "127.0.0.1", .port = 0},
                                 {.enterBackground = [] {},
                                  .enterForeground = [] {},
                                  .isForeground = [] { return true; },
                                  .changeLanguage = [](const std::string&) {}});
    const auto host = "127.0.0.1:" + std::to_string(screen.port());
    app.runUntilIdle();

    const double start = heapInUse();
    Cost cost;
    std::vector<std::unique_ptr<support::PageClient>> slow;
    const std::string filler(Change, 'x');
    for (int turn = 0; turn < Turns; ++turn) {
        if (static_cast<int>(slow.size()) < pages && turn % (Turns / pages / 2) == 0) {
            slow.push_back(std::make_unique<support::PageClient>());
            slow.back()->shrinkReceiveBuffer();
            cost.allJoined = cost.allJoined &&
                             slow.back()->open(screen.port(), "/socket?token=" + screen.token(),
                                               host, "http://" + host) == 101;
        }
        changing.setText(std::to_string(turn) + filler);
        app.runUntilIdle();
        cost.queued = std::max(cost.queued, static_cast<double>(screen.queuedBytes()));
        cost.risen = std::max(cost.risen, heapInUse() - start);
    }
    return cost;
}

void SlowPages(benchmark::State& state) {
    support::AppDriver app;
    auto page = std::make_unique<toolkit::Page>();
    auto stack = std::make_unique<toolkit::Stack>();
    auto entry = std::make_unique<toolkit::Entry>();
    entry->setText(std::string(Window, 'e'));
    stack->add(std::move(entry));
    auto& changing = stack->add(std::make_unique<toolkit::Label>());
    page->setContent(std::move(stack));
    auto shown = app.window().modalStack().present(std::move(page));
    app.runUntilIdle();

    Cost many;
    Cost one;
    for (auto _ : state) {
        many = slowPages(app, changing, 30);
        one = slowPages(app, changing, 1);
    }
    if (!many.allJoined || !one.allJoined) {
        state.SkipWithError("a slow page could not open its socket");
    }
    state.counters["window_MiB"] = static_cast<double>(Window) / MiB;
    state.counters["copies_MiB"] = 30 * static_cast<double>(Window) / MiB;
    state.counters["queued30_MiB"] = many.queued / MiB;
    state.counters["queued1_MiB"] = one.queued / MiB;
    state.counters["risen30_MiB"] = many.risen / MiB;
    state.counters["risen1_MiB"] = one.risen / MiB;
    state.counters["risen_ratio"] = many.risen / std::max(one.risen, 1.0);
}
BENCHMARK(SlowPages)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
