#pragma once
// Work that touches no view (decoding a reply) runs off the UI thread: one worker thread takes it
// in the order it was given, and its result comes back on the UI loop. The loop counts it as
// outstanding until then; a loop reset drops what has not come back.
#include "core/Flow.hpp"
#include "core/Result.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace core {

namespace detail {
// Runs `work` on the worker thread, then `done` on the UI loop (UI thread only).
void runOffLoop(std::function<void()> work, std::function<void()> done);
} // namespace detail

// The value of `work`, run on the worker; its error is the wait's error.
template <class T> Wait<T> offLoop(std::function<T()> work) {
    // Filled on the worker, read on the UI loop once the worker is done with it.
    auto outcome = std::make_shared<std::optional<Result<T, std::exception_ptr>>>();
    auto completer = std::make_shared<Completer<T>>();
    auto wait = completer->wait();
    detail::runOffLoop(
        [outcome, work = std::move(work)] {
            try {
                outcome->emplace(work());
            } catch (...) {
                outcome->emplace(Failed{std::current_exception()});
            }
        },
        [outcome, completer] {
            auto& done = **outcome;
            if (done) {
                completer->complete(std::move(done).value());
            } else {
                completer->fail(done.error());
            }
        });
    return wait;
}

} // namespace core
