#pragma once
#include "toolkit/Errors.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace toolkit {

class View;

// What an event carries: a tap carries nothing, a picker's choice its new index.
struct Tap {};
struct Choice {
    int index = -1;
};

// A multicast event. An error leaving a handler goes to the application's handler of unhandled
// errors and the other handlers still run.
template <class Args> class Event {
public:
    using Handler = std::function<void(View& sender, const Args& args)>;

    void connect(Handler handler) { handlers_.push_back(std::move(handler)); }

    // Attaches a method of `owner`; it may be a plain handler or a flow (its result is dropped).
    template <class Owner, class Method> void connect(Owner* owner, Method method) {
        handlers_.push_back(
            [owner, method](View& sender, const Args& args) { (owner->*method)(sender, args); });
    }

    void raise(View& sender, const Args& args = {}) const {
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

} // namespace toolkit
