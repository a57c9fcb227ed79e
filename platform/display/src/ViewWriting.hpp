#pragma once
// How the device screen writes a view of the window as JSON: each kind of view with the members
// its pages draw, whole or only what changed.
#include "JsonWriter.hpp"

#include <toolkit/Views.hpp>

namespace display::detail {

// Every member of a view, as a view written whole has them.
constexpr unsigned Everything = ~0u;

// The view and all it holds, whole.
void writeView(JsonWriter& w, const toolkit::View& view);

// The members of `view` that `what` (a set of `toolkit::Change`) names; a whole view names
// everything, and leaves out the members of its look that are as a new view has them (the page
// takes them as such).
void writeAspects(JsonWriter& w, const toolkit::View& view, unsigned what);

} // namespace display::detail
