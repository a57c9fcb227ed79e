#pragma once
#include "core/Errors.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace core {

// A multicast event raised by a `Sender`. An error leaving a handler goes to the application's
// handler of unhandled errors and the other handlers still run.
template <class Sender, class Args> class Event {
public:
    using Handler = std::function<void(Sender& sender, const Args& args)>;

    void connect(Handler handler) { handlers_.push_back(std::move(handler)); }

    // Attaches a method of `owner`; it may be a plain handler or a flow (its result is dropped).
    template <class Owner, class Method> void connect(Owner* owner, Method method) {
        handlers_.push_back(
            [owner, method](Sender& sender, const Args& args) { (owner->*method)(sender, args); });
    }

    void raise(Sender& sender, const Args& args = {}) const {
        auto handlers = handlers_; // a handler may attach another
        for (const auto& handler : handlers) {
            try {
                handler(sender, args);
            } catch (...) {
                reportUnhandledError(std::current_exception());
            }
        }
    }

    bool empty() const { return handlers_.empty(); }

private:
    std::vector<Handler> handlers_;
};

} // namespace core
