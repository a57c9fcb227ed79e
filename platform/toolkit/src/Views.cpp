/*
 * Implements the toolkit's views and the recording of their changes for drawings. Each setter
 * stores a new value only when it differs and then calls changed() with a kind of change.
 * Changes::mark records a view at most once per turn, ORing the kinds into its pending_ bits, and
 * posts one flush on the UI loop; the flush hands every observer a ChangeBatch. Pickers and row
 * lists keep a window of a screenful before and after the shown rows. A RowList reuses the row
 * views that went out of that window instead of making new ones.
 */
#include "toolkit/Views.hpp"

#include "core/UiLoop.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace toolkit {

// Maps each ViewKind to a short lowercase name.
std::string_view kindName(ViewKind kind) {
    switch (kind) {
    case ViewKind::Page:
        return "page";
    case ViewKind::Stack:
        return "stack";
    case ViewKind::Label:
        return "label";
    case ViewKind::Entry:
        return "entry";
    case ViewKind::Button:
        return "button";
    case ViewKind::Picker:
        return "picker";
    case ViewKind::Image:
        return "image";
    case ViewKind::BusyIndicator:
        return "busy";
    case ViewKind::RowList:
        return "list";
    case ViewKind::RowView:
        return "row";
    }
    // Reached only for a value that none of the cases names, such as an integer cast to ViewKind.
    return "view";
}

// Writes the alpha byte only when the colour is not fully opaque. For example, {0,100,0,255} gives
// "#006400" and Inherit {0,0,0,0} gives "#00000000".
std::string Color::hex() const {
    return a == 255 ? fmt::format("#{:02x}{:02x}{:02x}", r, g, b)
                    : fmt::format("#{:02x}{:02x}{:02x}{:02x}", r, g, b, a);
}

const Color Color::Inherit{0, 0, 0, 0};
const Color Color::DarkGreen{0, 100, 0};
const Color Color::DimGray{105, 105, 105};

// ---- change recording ----

namespace {
// Moves on every mark, whether or not anyone observes, so comparing two reads of generation()
// tells whether anything changed in between.
std::uint64_t changeGeneration = 0;
// Keeps it to one flush posted on the UI loop per turn.
bool flushQueued = false;
// Views changed in this turn; a view that goes away leaves a null in its slot.
std::vector<View*> pendingViews;
bool pendingPages = false;
bool pendingAlert = false;
// A function-local static, so the list exists from its first use.
std::vector<std::function<void(const ChangeBatch&)>>& observers() {
    static std::vector<std::function<void(const ChangeBatch&)>> list;
    return list;
}
// Ids start at 1 and only grow, so no view in the process has id 0 and no two views share an id.
std::uint64_t nextViewId = 1;

} // namespace

void Changes::queueFlush() {
    if (!flushQueued) {
        flushQueued = true;
        // Later marks in the same turn only add to the pending state that this one flush will
        // read.
        core::UiLoop::post(flush);
    }
}

void Changes::flush() {
    // Cleared first so that a mark made by an observer during this flush posts a new flush rather
    // than being lost.
    flushQueued = false;
    ChangeBatch batch;
    batch.views.reserve(pendingViews.size());
    for (View* view : pendingViews) {
        // A null slot belonged to a view that was destroyed after it was marked.
        if (view) {
            batch.views.push_back({view, view->pending_});
            // Cleared before the observers run: what changes while they read is the next turn's.
            view->pending_ = 0;
        }
    }
    pendingViews.clear();
    // Reads each flag and resets it in one step.
    batch.pages = std::exchange(pendingPages, false);
    batch.alert = std::exchange(pendingAlert, false);
    // Iterates over a copy of the list, so an observer that adds or clears observers does not
    // disturb the delivery of this batch.
    auto list = observers();
    for (auto& observer : list) {
        observer(batch);
    }
}

void Changes::mark(View& view, Change what) {
    ++changeGeneration;
    // With no observers nothing is recorded: views keep pending_ at 0 and no flush is posted.
    if (observers().empty()) {
        return;
    }
    // Only a view's first mark in a turn appends it and records its slot for forget(). Later marks
    // only OR their kind into pending_, so a Text and then a Look change give one entry that
    // carries both.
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
    // The slot is nulled only when it still holds this view; the bounds and pointer checks keep a
    // stale pendingSlot_ from touching another view's entry.
    if (view.pending_ != 0 && view.pendingSlot_ < pendingViews.size() &&
        pendingViews[view.pendingSlot_] == &view) {
        pendingViews[view.pendingSlot_] = nullptr;
    }
    view.pending_ = 0;
}

std::uint64_t Changes::generation() {
    return changeGeneration;
}
// True from the first recorded mark until the posted flush runs.
bool Changes::pending() {
    return flushQueued;
}
void Changes::observe(std::function<void(const ChangeBatch&)> observer) {
    observers().push_back(std::move(observer));
}
void Changes::clearObservers() {
    // Drops the pending state along with the observers, leaving every view at pending_ 0 so that
    // its next mark appends it afresh.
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

// ---- View ----

View::View(ViewKind kind) : kind_(kind), id_(nextViewId++) {}
View::~View() {
    // Keeps a flush of this turn from reaching this view once it is destroyed.
    Changes::forget(*this);
}

void View::setName(std::string name) {
    if (name != name_) {
        name_ = std::move(name);
        changed(Change::Look);
    }
}
void View::setPlacementX(Placement placement) {
    if (placement != placementX_) {
        placementX_ = placement;
        changed(Change::Look);
    }
}
void View::setPlacementY(Placement placement) {
    if (placement != placementY_) {
        placementY_ = placement;
        changed(Change::Look);
    }
}

const Item& View::item() const {
    // A view without an item of its own uses its parent's, walking up the tree; a root returns its
    // own item, even when empty.
    if (ownItem_ || !parent_) {
        return item_;
    }
    return parent_->item();
}

void View::setItem(Item item) {
    item_ = std::move(item);
    // An item that converts to false clears ownItem_, so the view goes back to inheriting its
    // parent's item.
    ownItem_ = static_cast<bool>(item_);
    onItemChanged();
}

void View::onItemChanged() {
    // Lets each child re-read its bindings, since item() may now reach this view's item.
    for (View* child : children()) {
        child->onItemChanged();
    }
}

// Searches depth first, this view before its children in order, and returns the first match.
View* View::findByName(std::string_view name) {
    if (name_ == name) {
        return this;
    }
    for (View* child : children()) {
        if (View* found = child->findByName(name)) {
            return found;
        }
    }
    return nullptr;
}

View* View::findById(std::uint64_t id) {
    if (id_ == id) {
        return this;
    }
    for (View* child : children()) {
        if (View* found = child->findById(id)) {
            return found;
        }
    }
    return nullptr;
}

// ---- Stack ----

void Stack::setAxis(Axis axis) {
    if (axis != axis_) {
        axis_ = axis;
        changed(Change::Look);
    }
}
void Stack::setSpacing(double spacing) {
    if (spacing != spacing_) {
        spacing_ = spacing;
        changed(Change::Look);
    }
}
void Stack::setRole(StackRole role) {
    if (role != role_) {
        role_ = role;
        changed(Change::Look);
    }
}
View& Stack::add(std::unique_ptr<View> child) {
    // The child is adopted before it is stored, and refreshBindings runs only once it is in place.
    adopt(*child);
    children_.push_back(std::move(child));
    children_.back()->refreshBindings();
    changed(Change::Content);
    return *children_.back();
}
// The pointers stay owned by children_ and remain valid only while the stack holds them.
std::vector<View*> Stack::children() const {
    std::vector<View*> list;
    list.reserve(children_.size());
    for (const auto& child : children_) {
        list.push_back(child.get());
    }
    return list;
}

// ---- Label ----

void Label::setText(std::string text) {
    if (text != text_) {
        text_ = std::move(text);
        changed(Change::Text);
    }
}
void Label::setTextColor(Color color) {
    if (color != textColor_) {
        textColor_ = color;
        changed(Change::Look);
    }
}
void Label::setTextStyle(TextStyle style) {
    if (style != style_) {
        style_ = style;
        changed(Change::Look);
    }
}
void Label::setTextAlign(TextAlign alignment) {
    if (alignment != alignment_) {
        alignment_ = alignment;
        changed(Change::Look);
    }
}
void Label::setRole(TextRole role) {
    if (role != role_) {
        role_ = role;
        changed(Change::Look);
    }
}
void Label::bindText(std::string path) {
    textPath_ = std::move(path);
    // Applies the binding at once; an empty path stops the updates and leaves the text as it was.
    onItemChanged();
}
void Label::onItemChanged() {
    if (!textPath_.empty()) {
        // Shows the property at the path, read from the item this label has or inherits.
        setText(core::shown(item().property(textPath_)));
    }
}

// ---- FocusableView ----

void FocusableView::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    // Disabling a focused view also drops its focus, and Focus is reported before Enabled.
    if (!enabled && focused_) {
        focused_ = false;
        changed(Change::Focus);
    }
    changed(Change::Enabled);
}
bool FocusableView::focus() {
    if (!enabled_) {
        return false;
    }
    // Told again even when it had the focus: an alert may have taken it on screen since.
    focused_ = true;
    changed(Change::Focus);
    return true;
}
void FocusableView::unfocus() {
    if (focused_) {
        focused_ = false;
        changed(Change::Focus);
    }
}

// ---- Entry ----

void Entry::setText(std::string text) {
    if (text == text_) {
        return;
    }
    // The old text is moved into the arguments before text_ takes the new one; edited is raised
    // after the change is marked, so handlers already read the new text.
    TextEdited args{std::move(text_), text};
    text_ = std::move(text);
    changed(Change::Text);
    edited.raise(*this, args);
}
void Entry::setPlaceholder(std::string placeholder) {
    if (placeholder != placeholder_) {
        placeholder_ = std::move(placeholder);
        changed(Change::Look);
    }
}
void Entry::setTextLimit(std::size_t characters) {
    if (characters != textLimit_) {
        textLimit_ = characters;
        changed(Change::Look);
    }
}
void Entry::typeText(std::string text) {
    if (!enabled()) {
        return;
    }
    // A limit of 0 means no limit. With a limit of 2, "héllo" counts h=1, the lead byte of é=2
    // (its continuation byte is skipped), and then l=3, so it is cut at byte 3 to "hé".
    if (textLimit_ != 0) {
        // Cut before the first code point past the limit (continuation bytes are 10xxxxxx).
        std::size_t characters = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            const auto byte = static_cast<unsigned char>(text[at]);
            if ((byte & 0xC0U) != 0x80U && ++characters > textLimit_) {
                text.resize(at);
                // The drawing shows what the field took, not what was typed past it.
                changed(Change::Text);
                break;
            }
        }
    }
    setText(std::move(text));
}

// ---- Button ----

void Button::setText(std::string text) {
    if (text != text_) {
        text_ = std::move(text);
        changed(Change::Text);
    }
}
void Button::setEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        changed(Change::Enabled);
    }
}
void Button::setDestroys(bool destroys) {
    if (destroys != destroys_) {
        destroys_ = destroys;
        changed(Change::Look);
    }
}
// Raises tapped only while the button is enabled, and returns whether it did.
bool Button::tap() {
    if (!enabled_) {
        return false;
    }
    tapped.raise(*this, Tap{});
    return true;
}

// ---- Picker ----

void Picker::setTitle(std::string title) {
    if (title != title_) {
        title_ = std::move(title);
        changed(Change::Look);
    }
}
void Picker::itemsChanged(std::size_t from) {
    // The first change of the turn starts the count afresh; later ones can only lower it.
    itemsChangedFrom_ = isPending(Change::Items) ? std::min(itemsChangedFrom_, from) : from;
    changed(Change::Items);
    // Drawn the other way from now on: a drawing takes it anew.
    if (drawnAsList() != drawnAsList_) {
        drawnAsList_ = !drawnAsList_;
        changed(Change::Content);
    }
}
std::size_t Picker::Items::count() const {
    // The shared source's items come first, followed by the items added one by one.
    return (shared ? shared->count() : 0) + added.size();
}
core::Text Picker::Items::itemAt(std::size_t index) const {
    const std::size_t first = shared ? shared->count() : 0;
    // Indexes below the shared count go to the shared source and the rest to added; at() throws
    // past the end.
    return index < first ? shared->itemAt(index) : added.at(index - first);
}
void Picker::addItem(core::Text item) {
    items_.added.push_back(std::move(item));
    itemsChanged(items_.count() - 1);
}
void Picker::setItemSource(std::shared_ptr<const TextSource> source) {
    // Replacing the items clears the selection without raising choiceChanged, and also resets the
    // scroll and seek state.
    if (selectedIndex_ != -1) {
        selectedIndex_ = -1;
        changed(Change::Selection);
    }
    items_.shared = std::move(source);
    items_.added.clear();
    top_ = 0;
    sought_ = -1;
    itemsChanged(0);
}
void Picker::clearItems() {
    if (selectedIndex_ != -1) {
        selectedIndex_ = -1;
        changed(Change::Selection);
    }
    // Items are reported as changed only when there were some to clear.
    if (items_.count() != 0) {
        items_.shared.reset();
        items_.added.clear();
        top_ = 0;
        sought_ = -1;
        itemsChanged(0);
    }
}
bool Picker::drawnAsList() const {
    return items_.shared != nullptr || items_.count() > ManyItems;
}
int Picker::shownFirst() const {
    const int count = static_cast<int>(items_.count());
    // With top_ at 50, seen_ at 10 and 55 items, the window runs from 40 to 55, since top_ + 2 *
    // seen_ (70) is clamped to the count.
    return std::clamp(top_ - seen_, 0, count);
}
int Picker::shownEnd() const {
    const int count = static_cast<int>(items_.count());
    return std::clamp(top_ + 2 * seen_, shownFirst(), count);
}
void Picker::showItems(int top, int count) {
    // The row count is kept within [0, MaxSeenItems] and top within the item indexes; an unchanged
    // window reports nothing.
    const int seen = std::clamp(count, 0, MaxSeenItems);
    const int last = std::max(0, static_cast<int>(items_.count()) - 1);
    top = std::clamp(top, 0, last);
    if (top == top_ && seen == seen_) {
        return;
    }
    top_ = top;
    seen_ = seen;
    changed(Change::Rows);
}
// Finds the first item, going round from `from`, that starts with `prefix`, ignoring case for
// ASCII letters only; an item with no text never matches. With "Basil", "apple", "Aster" and
// prefix "a", starting at 0 finds 1 and starting at 2 finds 2.
int Picker::seek(std::string_view prefix, int from) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const auto starts = [&](const core::Text& text) {
        return text && text->size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), text->begin(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    };
    const auto count = items_.count();
    // Clamping `from` keeps start within the items, and with no items or an empty prefix the loop
    // never runs, so % is never taken by 0.
    const auto start =
        static_cast<std::size_t>(std::clamp(from, 0, std::max(0, static_cast<int>(count) - 1)));
    int found = -1;
    for (std::size_t step = 0; step < count && !prefix.empty(); ++step) {
        const auto at = (start + step) % count;
        if (starts(items_.itemAt(at))) {
            found = static_cast<int>(at);
            break;
        }
    }
    sought_ = found;
    if (found >= 0) {
        top_ = found;
    }
    // Rows is reported even when nothing is found, since sought_ has changed to -1.
    changed(Change::Rows);
    return found;
}
void Picker::setSelectedIndex(int index) {
    // -1 clears the selection; any other index outside the items throws, and selecting the current
    // index raises nothing.
    if (index < -1 || index >= static_cast<int>(items_.count())) {
        throw std::out_of_range("no picker item at index " + std::to_string(index));
    }
    if (index == selectedIndex_) {
        return;
    }
    selectedIndex_ = index;
    changed(Change::Selection);
    choiceChanged.raise(*this, Choice{index});
}
core::Text Picker::selectedItem() const {
    return hasSelection() ? items_.itemAt(static_cast<std::size_t>(selectedIndex_)) : std::nullopt;
}
bool Picker::choose(int index) {
    // The path a person takes: it refuses -1, an out-of-range index or a disabled picker by
    // returning false, and never throws.
    if (!enabled() || index < 0 || index >= static_cast<int>(items_.count())) {
        return false;
    }
    setSelectedIndex(index);
    return true;
}

// ---- Image, BusyIndicator ----

void Image::setSource(std::string address) {
    if (address != source_) {
        source_ = std::move(address);
        changed(Change::Look);
    }
}
void Image::setDescription(std::string words) {
    if (words != description_) {
        description_ = std::move(words);
        changed(Change::Look);
    }
}
void BusyIndicator::setBusy(bool busy) {
    if (busy != busy_) {
        busy_ = busy;
        changed(Change::Busy);
    }
}

// ---- RowView, RowList ----

void RowView::setView(std::unique_ptr<View> view) {
    // Assigning view_ destroys the previous view; Content is reported even when the new view is
    // null.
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

void RowList::setRowMaker(RowMaker maker) {
    maker_ = std::move(maker);
    // Dropping every row makes arrangeRows build all of them again with the new maker, so there is
    // nothing left to rebind.
    rows_.clear(); // made by the old maker
    arrangeRows(false);
}

void RowList::setItems(std::vector<Item> items) {
    setItemSource(std::make_shared<KeptSource<Item>>(std::move(items)));
}

void RowList::setItemSource(std::shared_ptr<const ItemSource> source) {
    // A null source becomes an empty one, so items_ is never null for arrangeRows and selectRow.
    items_ = source ? std::move(source) : std::make_shared<KeptSource<Item>>(std::vector<Item>{});
    changed(Change::Items);
    arrangeRows(true);
    if (selectedIndex_ != -1) {
        selectedIndex_ = -1;
        changed(Change::Selection);
        // Clearing the selection is raised with an empty RowSelection.
        rowSelected.raise(*this, RowSelection{});
    }
}

void RowList::showRows(int top, int count) {
    const int seen = std::clamp(count, 0, MaxSeenRows);
    // top is not clamped here; arrangeRows clamps it to the items.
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
    // While covered, the list holds no rows and arrangeRows does nothing; uncovering builds the
    // rows again.
    if (covered) {
        if (!rows_.empty()) {
            rows_.clear();
            changed(Change::Rows);
        }
        return;
    }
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
    // The new_ and moved_ flags are reset only at the first arrangement of a turn, so a drawing
    // sees every row made or moved since the last flush.
    if (!isPending(Change::Rows)) {
        for (auto& row : rows_) {
            row->new_ = false;
            row->moved_ = false;
        }
    }
    bool rearranged = first != first_ || static_cast<int>(rows_.size()) != end - first;
    std::vector<std::unique_ptr<RowView>> kept(static_cast<std::size_t>(end - first));
    std::vector<std::unique_ptr<RowView>> spare;
    // A row whose index is in the window keeps its place; rows outside the window, or a second row
    // with the same index, become spares.
    for (auto& row : rows_) {
        const int index = row->index_;
        if (index >= first && index < end && !kept[static_cast<std::size_t>(index - first)]) {
            kept[static_cast<std::size_t>(index - first)] = std::move(row);
        } else {
            spare.push_back(std::move(row));
        }
    }
    // For example, rows for 0..29 with top moving from 10 to 15 and seen 10 give a window of
    // 5..35: rows 5..29 are kept and the rows for 0..4 show 30..34, so none are made.
    for (int index = first; index < end; ++index) {
        auto& slot = kept[static_cast<std::size_t>(index - first)];
        const auto item = items_->itemAt(static_cast<std::size_t>(index));
        if (slot) {
            // Only a new item source rebinds the kept rows; a scroll leaves their items as they
            // are.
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
            slot = maker_ ? maker_() : std::make_unique<RowView>();
            adopt(*slot);
            slot->new_ = true;
        }
        slot->index_ = index;
        slot->moved_ = true;
        slot->setItem(item);
        rearranged = true;
    }
    // Spares that were not reused are destroyed when the function returns.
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
    // Selection is reported only when the index changes, but rowSelected is raised again even for
    // the row already selected.
    if (index != selectedIndex_) {
        selectedIndex_ = index;
        changed(Change::Selection);
    }
    rowSelected.raise(*this, RowSelection{items_->itemAt(static_cast<std::size_t>(index)), index});
    return true;
}

} // namespace toolkit
