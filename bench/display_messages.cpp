// What writing the device screen's messages costs the UI thread, which writes them at the end of
// a loop turn: the window's snapshot (a form of 40 labelled entries and a picker of 19 items) and
// one turn's change of a label, short and of 64 KiB. Beside each, the floor: the same texts copied
// into one string, which any writer of the message must do at least.
#include "support/AppDriver.hpp"

#include "State.hpp"

#include <toolkit/Page.hpp>
#include <toolkit/Picker.hpp>
#include <toolkit/Views.hpp>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace toolkit;

struct Window {
    support::AppDriver app;
    std::vector<const std::string*> texts; // every text the snapshot holds
    Label* changing = nullptr;
    core::Wait<void> shown = app.window().modalStack().present(form());

    Window() { app.runUntilIdle(); }

    std::unique_ptr<Page> form() {
        auto page = std::make_unique<Page>();
        page->setTitle("Register a plant");
        auto stack = std::make_unique<Stack>();
        stack->setSpacing(6);
        for (int i = 0; i < 40; ++i) {
            auto& label = stack->add(std::make_unique<Label>());
            label.setText("Field number " + std::to_string(i));
            texts.push_back(&label.text());
            auto& entry = stack->add(std::make_unique<Entry>());
            entry.setPlaceholder("what the field " + std::to_string(i) + " holds");
            entry.setText("Rosa \xC3\xA9glantine " + std::to_string(i));
            texts.push_back(&entry.placeholder());
            texts.push_back(&entry.text());
        }
        std::vector<core::Text> families;
        families.reserve(19);
        for (int i = 0; i < 19; ++i) {
            families.emplace_back("Family " + std::to_string(i));
        }
        auto& picker = stack->add(std::make_unique<Picker>());
        picker.setTitle("Family");
        picker.setItemSource(std::make_shared<KeptTexts>(std::move(families)));
        changing = &stack->add(std::make_unique<Label>());
        page->setContent(std::move(stack));
        return page;
    }
};

Window& window() {
    static Window shown;
    return shown;
}

void SnapshotOurs(benchmark::State& state) {
    (void)window();
    for (auto _ : state) {
        auto text = display::detail::snapshotText(true, {}, core::ShownLanguage{});
        benchmark::DoNotOptimize(text.data());
    }
}

void SnapshotFloor(benchmark::State& state) {
    auto& shown = window();
    for (auto _ : state) {
        std::string text;
        for (const auto* piece : shown.texts) {
            text += *piece;
        }
        benchmark::DoNotOptimize(text.data());
    }
}

void ChangeOurs(benchmark::State& state) {
    auto& shown = window();
    shown.changing->setText(std::string(static_cast<std::size_t>(state.range(0)), 'x'));
    display::detail::WindowChanges changes;
    const ChangeBatch batch{.views = {{shown.changing, static_cast<unsigned>(Change::Text)}}};
    (void)changes.write(batch, true); // the first tells the whole page
    for (auto _ : state) {
        auto text = changes.write(batch, true);
        benchmark::DoNotOptimize(text.data());
    }
}

void ChangeFloor(benchmark::State& state) {
    auto& shown = window();
    shown.changing->setText(std::string(static_cast<std::size_t>(state.range(0)), 'x'));
    for (auto _ : state) {
        std::string text = shown.changing->text();
        benchmark::DoNotOptimize(text.data());
    }
}

} // namespace

BENCHMARK(SnapshotOurs)->Name("Snapshot/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(SnapshotFloor)->Name("Snapshot/floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(ChangeOurs)->Name("Change/ours")->Arg(20)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChangeFloor)->Name("Change/floor")->Arg(20)->Arg(64 << 10)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
