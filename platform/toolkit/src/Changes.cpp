/*
 * Gathers the views, pages and alert changed in one loop turn, and hands them to the observers as
 * one batch in a single posted flush. Each mark bumps the generation even with no observers, but
 * records something only while an observer listens. A view's pending bits and its slot in
 * pendingViews tie it to the turn's list, so forget can null that slot when the view goes away.
 */
#include "toolkit/Changes.hpp"

#include "core/UiLoop.hpp"
#include "toolkit/View.hpp"

#include <utility>

namespace toolkit {

namespace {
std::uint64_t changeGeneration = 0;
bool flushQueued = false;
// Views changed in this turn; a view that goes away leaves a null in its slot.
std::vector<View*> pendingViews;
bool pendingPages = false;
bool pendingAlert = false;
std::vector<std::function<void(const ChangeBatch&)>>& observers() {
    static std::vector<std::function<void(const ChangeBatch&)>> list;
    return list;
}
} // namespace

void Changes::queueFlush() {
    // At most one flush is posted per turn, however many marks come in.
    if (!flushQueued) {
        flushQueued = true;
        core::UiLoop::post(flush);
    }
}

void Changes::flush() {
    flushQueued = false;
    ChangeBatch batch;
    batch.views.reserve(pendingViews.size());
    for (View* view : pendingViews) {
        if (view) {
            batch.views.push_back({view, view->pending_});
            // Cleared before the observers run: what changes while they read is the next turn's.
            view->pending_ = 0;
        }
    }
    pendingViews.clear();
    batch.pages = std::exchange(pendingPages, false);
    batch.alert = std::exchange(pendingAlert, false);
    // Copied, so an observer that adds observers does not disturb this loop.
    auto list = observers();
    for (auto& observer : list) {
        observer(batch);
    }
}

void Changes::mark(View& view, Change what) {
    ++changeGeneration;
    if (observers().empty()) {
        return;
    }
    // Zero pending bits means the view is not yet listed this turn, so each view appears once and
    // later marks only add bits.
    if (view.pending_ == 0) {
        view.pendingSlot_ = pendingViews.size();
        pendingViews.push_back(&view);
    }
    view.pending_ |= static_cast<unsigned>(what);
    queueFlush();
}

void Changes::markPages() {
    ++changeGeneration;
    if (!observers().empty()) {
        pendingPages = true;
        queueFlush();
    }
}

void Changes::markAlert() {
    ++changeGeneration;
    if (!observers().empty()) {
        pendingAlert = true;
        queueFlush();
    }
}

void Changes::forget(View& view) {
    // The slot check keeps a slot from an earlier, already flushed turn from nulling another
    // view's entry.
    if (view.pending_ != 0 && view.pendingSlot_ < pendingViews.size() &&
        pendingViews[view.pendingSlot_] == &view) {
        pendingViews[view.pendingSlot_] = nullptr;
    }
    view.pending_ = 0;
}

std::uint64_t Changes::generation() {
    return changeGeneration;
}
bool Changes::pending() {
    return flushQueued;
}
void Changes::observe(std::function<void(const ChangeBatch&)> observer) {
    observers().push_back(std::move(observer));
}
void Changes::clearObservers() {
    observers().clear();
    for (View* view : pendingViews) {
        if (view) {
            view->pending_ = 0;
        }
    }
    pendingViews.clear();
    pendingPages = false;
    pendingAlert = false;
    flushQueued = false;
}

} // namespace toolkit
