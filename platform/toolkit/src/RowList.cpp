/*
 * A RowList shows the items of an ItemSource through RowView rows, made only for a window around
 * top_ and seen_. arrangeRows moves rows that left that window onto new indices and asks the row
 * maker only for the shortfall. Like Picker, it follows newer snapshots of its source unless
 * covered and keeps the selected row by key. Covering frees its rows and swaps in the source's
 * whileCovered form.
 */
#include "toolkit/RowList.hpp"

#include <algorithm>
#include <utility>

namespace toolkit {

void RowView::setView(std::unique_ptr<View> view) {
    view_ = std::move(view);
    if (view_) {
        adopt(*view_);
        view_->refreshBindings();
    }
    changed(Change::Content);
}
std::vector<View*> RowView::children() const {
    return view_ ? std::vector<View*>{view_.get()} : std::vector<View*>{};
}

void RowList::setEmptyText(std::string text) {
    if (text != emptyText_) {
        emptyText_ = std::move(text);
        changed(Change::Look);
    }
}
void RowList::setRowMaker(RowMaker maker) {
    maker_ = std::move(maker);
    // Rows made by the old maker are dropped so that every row is made again by the new one.
    rows_.clear(); // made by the old maker
    arrangeRows(false);
}

void RowList::setItems(std::vector<Item> items) {
    setItemSource(std::make_shared<KeptSource<Item>>(std::move(items)));
}

void RowList::setItemSource(std::shared_ptr<const ItemSource> source) {
    // A null source becomes an empty kept source, so items_ is not null after this call.
    items_ = source ? std::move(source) : std::make_shared<KeptSource<Item>>(std::vector<Item>{});
    if (covered_) {
        // Set while covered: kept as a covered list keeps its source, never live.
        items_ = items_->whileCovered(items_);
    }
    listenToSource();
    changed(Change::Items);
    arrangeRows(true);
    // A new source always ends any selection, and listeners get an empty RowSelection.
    if (selectedIndex_ != -1) {
        selectedIndex_ = -1;
        changed(Change::Selection);
        rowSelected.raise(*this, RowSelection{});
    }
}

void RowList::listenToSource() {
    items_->onNewer([self = std::weak_ptr<RowList*>(self_)] {
        if (auto list = self.lock()) {
            (*list)->takeNewerItems();
        }
    });
}

void RowList::takeNewerItems() {
    if (covered_) {
        return;
    }
    auto newer = items_->newer(items_);
    if (!newer || newer == items_) {
        return;
    }
    // The selected key is read from the old snapshot, before items_ is replaced.
    const auto key = selectedIndex_ >= 0 ? items_->keyAt(static_cast<std::size_t>(selectedIndex_))
                                         : std::nullopt;
    items_ = std::move(newer);
    listenToSource();
    changed(Change::Items);
    arrangeRows(true);
    if (selectedIndex_ != -1) {
        // The row chosen stays chosen wherever the newer items have it.
        const auto at = key ? items_->indexOfKey(*key) : std::nullopt;
        selectedIndex_ = at ? static_cast<int>(*at) : -1;
        changed(Change::Selection);
    }
}

void RowList::showRows(int top, int count) {
    const int seen = std::clamp(count, 0, MaxSeenRows);
    // top is not clamped here; arrangeRows clamps top_ to the item count.
    if (top == top_ && seen == seen_) {
        return;
    }
    top_ = top;
    seen_ = seen;
    arrangeRows(false);
    changed(Change::Rows); // the shown rows are part of what the drawings share
}

void RowList::setCovered(bool covered) {
    if (covered == covered_) {
        return;
    }
    covered_ = covered;
    if (covered) {
        if (!rows_.empty()) {
            // Its room too: a page may stay covered for the rest of the run.
            rows_.clear();
            // shrink_to_fit returns the vector's memory, not only its rows.
            rows_.shrink_to_fit();
            changed(Change::Rows);
        }
        items_ = items_->whileCovered(items_);
        return;
    }
    // If onceShown gives another source, setItemSource rebuilds the rows and clears the selection.
    // Otherwise the same source is listened to again and its rows are made again.
    if (auto shown = items_->onceShown(items_); shown != items_) {
        setItemSource(std::move(shown));
        return;
    }
    listenToSource();
    arrangeRows(false);
}

void RowList::arrangeRows(bool rebind) {
    if (covered_) {
        return;
    }
    const int count = static_cast<int>(items_->count());
    top_ = std::clamp(top_, 0, std::max(0, count - 1));
    // A screenful before and after the shown rows, so that a small scroll finds its rows made.
    const int first = std::clamp(top_ - seen_, 0, count);
    const int end = std::clamp(top_ + 2 * seen_, first, count);
    // The new_ and moved_ flags are cleared only when no Rows change is pending, so marks from
    // several arrangements in one turn add up.
    if (!isPending(Change::Rows)) {
        for (auto& row : rows_) {
            row->new_ = false;
            row->moved_ = false;
        }
    }
    // A change in the window's start or size counts as a rearrangement even when every row is
    // kept.
    bool rearranged = first != first_ || static_cast<int>(rows_.size()) != end - first;
    std::vector<std::unique_ptr<RowView>> kept(static_cast<std::size_t>(end - first));
    std::vector<std::unique_ptr<RowView>> spare;
    for (auto& row : rows_) {
        const int index = row->index_;
        // A row stays in its slot when its index is still in the window and the slot is still
        // free; any other row becomes spare.
        if (index >= first && index < end && !kept[static_cast<std::size_t>(index - first)]) {
            kept[static_cast<std::size_t>(index - first)] = std::move(row);
        } else {
            spare.push_back(std::move(row));
        }
    }
    // Say the window moves from 40..70 to 45..75. Rows 45 to 69 stay, the five rows for 40 to 44
    // are moved onto 70 to 74, and no rows are made.
    for (int index = first; index < end; ++index) {
        auto& slot = kept[static_cast<std::size_t>(index - first)];
        const auto item = items_->itemAt(static_cast<std::size_t>(index));
        if (slot) {
            if (rebind) {
                slot->setItem(item);
            }
            continue;
        }
        // A row that went out of sight shows this item instead; only the shortfall is made.
        if (!spare.empty()) {
            slot = std::move(spare.back());
            spare.pop_back();
        } else {
            // Only newly made rows are adopted and marked new; reused rows already belong to this
            // list.
            slot = maker_ ? maker_() : std::make_unique<RowView>();
            adopt(*slot);
            slot->new_ = true;
        }
        slot->index_ = index;
        slot->moved_ = true;
        slot->setItem(item);
        rearranged = true;
    }
    rows_ = std::move(kept);
    first_ = first;
    if (rearranged) {
        changed(Change::Rows);
    }
}

std::vector<View*> RowList::children() const {
    std::vector<View*> list;
    list.reserve(rows_.size());
    for (const auto& row : rows_) {
        list.push_back(row.get());
    }
    return list;
}

bool RowList::selectRow(int index) {
    if (index < 0 || index >= static_cast<int>(items_->count())) {
        return false;
    }
    if (index != selectedIndex_) {
        selectedIndex_ = index;
        changed(Change::Selection);
    }
    // Raised even when the index is already selected, so choosing the same row again is still
    // reported.
    rowSelected.raise(*this, RowSelection{items_->itemAt(static_cast<std::size_t>(index)), index});
    return true;
}

} // namespace toolkit
