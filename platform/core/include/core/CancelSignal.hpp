#pragma once
// Tells work that what it was for is gone, so that it can stop instead of finishing for nobody.
// Copies share one signal. UI thread only.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace core {

class CancelSignal {
public:
    CancelSignal() : state_(std::make_shared<State>()) {}

    // Runs every handler once; raising again does nothing.
    void raise() const {
        if (state_->raised) {
            return;
        }
        state_->raised = true;
        auto handlers = std::exchange(state_->handlers, {});
        for (auto& handler : handlers) {
            handler();
        }
    }
    bool raised() const { return state_->raised; }
    // Runs `handler` when the signal is raised; at once when it has been.
    void onRaise(std::function<void()> handler) const {
        if (state_->raised) {
            handler();
        } else {
            state_->handlers.push_back(std::move(handler));
        }
    }

private:
    struct State {
        bool raised = false;
        std::vector<std::function<void()>> handlers;
    };
    std::shared_ptr<State> state_;
};

} // namespace core
