#pragma once
// A view's changes are recorded as what of it changed, and whoever draws the window hears of a loop
// turn's changes once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace toolkit {

class View;

// What of a view changed, so that a drawing redraws only that.
enum class Change : unsigned {
    Look = 1u << 0,      // name, placement, colour, text style and alignment, placeholder, title,
                         // picture and its description, axis, spacing
    Text = 1u << 1,      // a label's, entry's or button's text
    Enabled = 1u << 2,   // whether a person may use it
    Items = 1u << 3,     // a picker's items (from Picker::itemsChangedFrom on); a list's items
    Selection = 1u << 4, // a picker's or a list's selected index
    Busy = 1u << 5,      // whether a busy indicator runs
    Focus = 1u << 6,     // whether an entry or picker has the input focus
    Content = 1u << 7,   // its child views were set or added, or it is drawn another way: drawn
                         // anew with all it holds
    Rows = 1u << 8,      // which rows a list has made and which item each row shows
};

struct ViewChange {
    View* view = nullptr;
    unsigned what = 0; // Change bits
    bool has(Change change) const { return (what & static_cast<unsigned>(change)) != 0; }
};

// The changes of one loop turn, in the order the views first changed.
struct ChangeBatch {
    std::vector<ViewChange> views;
    bool pages = false; // a page was presented, or the root page or key window was set
    bool alert = false; // an alert came or went
};

// Records what changed; observers hear of a loop turn's changes once, after that turn. Nothing is
// recorded while nobody observes (a drawing that comes later reads the whole tree first).
class Changes {
public:
    static void mark(View& view, Change what);
    static void markPages();
    static void markAlert();
    // Counts every change, observed or not.
    static std::uint64_t generation();
    // Whether observers are still to hear of changes made in this turn.
    static bool pending();
    // An observer reads the batch (its views are alive while it runs) and changes no view.
    static void observe(std::function<void(const ChangeBatch&)> observer);
    static void clearObservers();

private:
    friend class View;
    static void forget(View& view);
    static void queueFlush();
    static void flush();
};

} // namespace toolkit
