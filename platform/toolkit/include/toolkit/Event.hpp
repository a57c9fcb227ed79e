#pragma once
#include "core/Event.hpp"

namespace toolkit {

class View;

// What an event carries: a tap carries nothing, a picker's choice its new index.
struct Tap {};
struct Choice {
    int index = -1;
};

// A view's events: the view that raised one is its sender.
template <class Args> using Event = core::Event<View, Args>;

} // namespace toolkit
