/*
 * A picker takes its items from an optional shared TextSource followed by items added one at a
 * time, both held in Items. It keeps a selected index together with the key of that item, plus the
 * scroll window used when it is drawn as a list. When the source reports a newer snapshot,
 * takeNewerItems swaps it in and placeChoice moves the choice to the same key. If that snapshot
 * has not read every key yet, the key is kept in waitingKey_ instead. While covered, the picker
 * holds the source's whileCovered form and ignores newer snapshots; uncovering swaps in onceShown
 * and places the choice again.
 */
#include "toolkit/Picker.hpp"

#include "toolkit/Counting.hpp"

#include <core/DeviceLanguage.hpp>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace toolkit {

void Picker::setTitle(std::string title) {
    if (title != title_) {
        title_ = std::move(title);
        changed(Change::Look);
    }
}
void Picker::setDrawnInline(bool drawnInline) {
    if (drawnInline != drawnInline_) {
        drawnInline_ = drawnInline;
        // Drawn another way: a drawing takes it anew.
        changed(Change::Content);
    }
}
// Several changes in one turn keep the lowest start: adding at 5 and then changing from 3 leaves
// itemsChangedFrom_ at 3.
void Picker::itemsChanged(std::size_t from) {
    // The first change of the turn starts the count afresh; later ones can only lower it.
    itemsChangedFrom_ = isPending(Change::Items) ? std::min(itemsChangedFrom_, from) : from;
    changed(Change::Items);
    // Drawn the other way from now on: a drawing takes it anew.
    if (drawnAsList() != drawnAsList_) {
        // drawnAsList_ remembers the last form drawn, so the content is reported changed only when
        // the form flips.
        drawnAsList_ = !drawnAsList_;
        changed(Change::Content);
    }
}
bool Picker::Items::holdsEveryKey() const {
    // With no shared source, the added items carry no keys, so there are no keys left to wait for.
    return !shared || shared->holdsEveryKey();
}
bool Picker::Items::hasKeys() const {
    return shared && shared->hasKeys();
}
std::optional<std::int64_t> Picker::Items::keyAt(std::size_t index) const {
    // Only shared items have keys; an index among the added items gives nullopt.
    return shared && index < shared->count() ? shared->keyAt(index) : std::nullopt;
}
std::optional<std::size_t> Picker::Items::indexOfKey(std::int64_t key) const {
    return shared ? shared->indexOfKey(key) : std::nullopt;
}
std::size_t Picker::Items::count() const {
    return (shared ? shared->count() : 0) + added.size();
}
core::Text Picker::Items::itemAt(std::size_t index) const {
    const std::size_t first = shared ? shared->count() : 0;
    // Shared items come first. With 3 shared and 2 added, index 4 is added[1]; an index past the
    // end makes at() throw.
    return index < first ? shared->itemAt(index) : added.at(index - first);
}
void Picker::addItem(core::Text item) {
    items_.added.push_back(std::move(item));
    // The new item is last, so the items change from its index onward.
    itemsChanged(items_.count() - 1);
}
void Picker::setItemSource(std::shared_ptr<const TextSource> source) {
    // A new source replaces all items, added ones included, so the choice, the keys, the scroll
    // and the last search answer are all reset.
    coveredChoice_.reset();
    selectedKey_.reset();
    waitingKey_.reset();
    if (selectedIndex_ != -1) {
        selectedIndex_ = -1;
        changed(Change::Selection);
    }
    items_.shared = std::move(source);
    items_.added.clear();
    top_ = 0;
    sought_ = -1;
    if (covered_ && items_.shared) {
        // Set while covered: kept as a covered picker keeps its source, never live.
        auto kept =
            std::dynamic_pointer_cast<const TextSource>(items_.shared->whileCovered(items_.shared));
        if (kept) {
            items_.shared = std::move(kept);
        }
    }
    listenToSource();
    itemsChanged(0);
}
void Picker::listenToSource() {
    if (!items_.shared) {
        return;
    }
    // The callback holds only a weak reference to self_, so once that reference is gone it does
    // nothing.
    items_.shared->onNewer([self = std::weak_ptr<Picker*>(self_)] {
        if (auto picker = self.lock()) {
            (*picker)->takeNewerItems();
        }
    });
}
void Picker::takeNewerItems() {
    // A covered picker skips newer snapshots; setCovered(false) brings it up to date through
    // onceShown.
    if (covered_ || !items_.shared) {
        return;
    }
    auto newer = std::dynamic_pointer_cast<const TextSource>(items_.shared->newer(items_.shared));
    if (!newer || newer == items_.shared) {
        return;
    }
    // The key to keep is the chosen item's key or, with no choice, the key still waiting for its
    // item.
    const auto key = selectedIndex_ != -1 ? selectedKey_ : waitingKey_;
    items_.shared = std::move(newer);
    listenToSource();
    sought_ = -1;
    itemsChanged(0);
    placeChoice(key);
}
// There are three outcomes. With no key, any choice is cleared without an event. A key found in
// this snapshot takes its new index. A key not found is either kept waiting, while the source has
// not read every key, or dropped, and a choice held before is then reported as lost with index -1.
void Picker::placeChoice(std::optional<std::int64_t> key) {
    waitingKey_.reset();
    const bool wasChosen = selectedIndex_ != -1;
    if (!key) {
        if (wasChosen) {
            selectedIndex_ = -1;
            selectedKey_.reset();
            changed(Change::Selection);
        }
        return;
    }
    if (const auto at = items_.indexOfKey(*key)) {
        // The same item, wherever this snapshot has it: no new choice.
        selectedIndex_ = static_cast<int>(*at);
        selectedKey_ = key;
        changed(Change::Selection);
        return;
    }
    selectedKey_.reset();
    selectedIndex_ = -1;
    changed(Change::Selection);
    if (!items_.holdsEveryKey()) {
        // Not among the keys read yet: placed once the rest of them come.
        waitingKey_ = key;
        return;
    }
    // The item chosen is no longer there: neither is the choice.
    if (wasChosen) {
        choiceChanged.raise(*this, Choice{-1});
    }
}
std::optional<std::int64_t> Picker::selectedKey() const {
    return selectedIndex_ != -1 ? selectedKey_ : std::nullopt;
}
void Picker::clearItems() {
    coveredChoice_.reset();
    selectedKey_.reset();
    waitingKey_.reset();
    if (selectedIndex_ != -1) {
        selectedIndex_ = -1;
        changed(Change::Selection);
    }
    if (items_.count() != 0) {
        items_.shared.reset();
        items_.added.clear();
        top_ = 0;
        sought_ = -1;
        itemsChanged(0);
    }
}
bool Picker::drawnAsList() const {
    return (items_.shared && items_.shared->readAsShown()) || items_.count() > ManyItems;
}
int Picker::shownFirst() const {
    const int count = static_cast<int>(items_.count());
    // Rows are kept for one screenful before and after the seen ones. With top 50, seen 10 and 200
    // items, shownFirst is 40 and shownEnd is 70, both clamped to the item count.
    return std::clamp(top_ - seen_, 0, count);
}
int Picker::shownEnd() const {
    const int count = static_cast<int>(items_.count());
    return std::clamp(top_ + 2 * seen_, shownFirst(), count);
}
void Picker::showItems(int top, int count) {
    // The count is held to 0..MaxSeenItems, and top to the index of an existing item. With no
    // items, top is 0.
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
// Compares without regard to case, but folds only the ASCII letters A to Z.
bool startsAlike(std::string_view text, std::string_view prefix) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [&](char a, char b) { return lower(a) == lower(b); });
}
std::optional<std::size_t> TextSource::seek(std::string_view prefix, std::size_t from,
                                            std::size_t end) const {
    for (auto at = from; at < std::min(end, count()); ++at) {
        const auto text = itemAt(at);
        // Items with no text are skipped.
        if (text && startsAlike(*text, prefix)) {
            return at;
        }
    }
    return std::nullopt;
}
std::optional<std::size_t> Picker::Items::seek(std::string_view prefix, std::size_t from,
                                               std::size_t end) const {
    // The shared source answers for its own items, wherever it keeps them.
    const std::size_t first = shared ? shared->count() : 0;
    // The shared source searches its own items first, below first. The plain item-by-item search
    // then covers the rest from the first added item onward.
    if (shared && from < first) {
        if (auto found = shared->seek(prefix, from, std::min(end, first))) {
            return found;
        }
    }
    return TextSource::seek(prefix, std::max(from, first), end);
}
// A search goes to the source asynchronously only when there is a prefix, a shared source and no
// added items, and seekLater takes the request. In that case -1 is returned and the answer comes
// later through the callback. Each call bumps seeks_, so an answer is dropped if a newer search
// started or the source changed. Otherwise the search runs here and wraps around: with 10 items
// and from 7, it checks 7 to 9, then 0 to 6.
int Picker::seek(std::string_view prefix, int from) {
    const auto count = items_.count();
    // from is held to 0..count-1, so a start past the end begins at the last item.
    const auto start =
        static_cast<std::size_t>(std::clamp(from, 0, std::max(0, static_cast<int>(count) - 1)));
    const auto asked = ++seeks_;
    if (!prefix.empty() && items_.shared && items_.added.empty() &&
        items_.shared->seekLater(prefix, start,
                                 [self = std::weak_ptr<Picker*>(self_), asked,
                                  source = items_.shared](std::optional<std::size_t> found) {
                                     auto picker = self.lock();
                                     if (!picker || (*picker)->seeks_ != asked ||
                                         (*picker)->items_.shared != source) {
                                         return; // a newer search, or other items
                                     }
                                     (*picker)->sought_ = found ? static_cast<int>(*found) : -1;
                                     (*picker)->answered_ = asked;
                                     if (found) {
                                         (*picker)->top_ = (*picker)->sought_;
                                     }
                                     (*picker)->changed(Change::Rows);
                                 })) {
        changed(Change::Rows); // the drawing learns the search's number
        return -1;
    }
    std::optional<std::size_t> found;
    if (!prefix.empty()) {
        // From `from` to the end, then round from the first item.
        found = items_.seek(prefix, start, count);
        if (!found) {
            found = items_.seek(prefix, 0, start);
        }
    }
    sought_ = found ? static_cast<int>(*found) : -1;
    answered_ = asked;
    if (found) {
        top_ = sought_;
    }
    changed(Change::Rows);
    return sought_;
}
void Picker::rereadShownItems() {
    // Rows are reported only when drawn as a list, and the selection only when there is one.
    if (drawnAsList()) {
        changed(Change::Rows);
    }
    if (selectedIndex_ != -1) {
        changed(Change::Selection);
    }
}
void Picker::setSelectedIndex(int index) {
    // -1 clears the choice; any other index outside the items throws. Choosing the same index
    // again raises no event.
    if (index < -1 || index >= static_cast<int>(items_.count())) {
        throw std::out_of_range("no picker item at index " + std::to_string(index));
    }
    if (index == selectedIndex_) {
        return;
    }
    selectedIndex_ = index;
    selectedKey_ = index >= 0 ? items_.keyAt(static_cast<std::size_t>(index)) : std::nullopt;
    changed(Change::Selection);
    choiceChanged.raise(*this, Choice{index});
}
core::Text Picker::selectedItem() const {
    // While covered, the choice recorded at covering time answers for the same index, since the
    // covered source may no longer show that item.
    if (coveredChoice_ && coveredChoice_->first == selectedIndex_) {
        return coveredChoice_->second;
    }
    return hasSelection() ? items_.itemAt(static_cast<std::size_t>(selectedIndex_)) : std::nullopt;
}
void Picker::setCovered(bool covered) {
    if (covered == covered_) {
        return;
    }
    covered_ = covered;
    if (!items_.shared) {
        return;
    }
    if (covered) {
        auto kept =
            std::dynamic_pointer_cast<const TextSource>(items_.shared->whileCovered(items_.shared));
        // The choice is copied before the source is swapped, because selectedItem() reads through
        // the source.
        if (kept && kept != items_.shared) {
            // A flow of the page may still read its choice.
            coveredChoice_.emplace(selectedIndex_, selectedItem());
            items_.shared = std::move(kept);
        }
        return;
    }
    auto shown =
        std::dynamic_pointer_cast<const TextSource>(items_.shared->onceShown(items_.shared));
    if (shown && shown != items_.shared) {
        // The choice stays on the item chosen, wherever the source shows it now.
        const auto key = selectedIndex_ != -1 ? selectedKey_ : waitingKey_;
        const bool wasChosen = selectedIndex_ != -1;
        // setItemSource clears the choice and the keys, which is why they are read out just
        // before.
        setItemSource(std::move(shown));
        if (wasChosen || key) {
            // placeChoice raises the lost-choice event only if it sees a choice, so a placeholder
            // index stands in for one that was held.
            selectedIndex_ = wasChosen ? 0 : -1; // so that a choice lost is reported
            placeChoice(key);
        }
    }
}
bool Picker::choose(int index) {
    if (!enabled() || index < 0 || index >= static_cast<int>(items_.count())) {
        return false;
    }
    // An item of a keyed source still being read is no plant yet: nothing to choose.
    if (items_.hasKeys() && !items_.keyAt(static_cast<std::size_t>(index))) {
        return false;
    }
    setSelectedIndex(index);
    return true;
}

void Picker::setCountFormat(std::string format) {
    if (format == countFormat_) {
        return;
    }
    if (!format.empty()) {
        // Read once here, so that a broken one fails where it is set.
        (void)formatCount(format, 1, core::shownLanguage());
    }
    countFormat_ = std::move(format);
    changed(Change::Look);
}

std::string Picker::shownTitle() const {
    // The count text replaces the title only while nothing is chosen and there are items;
    // otherwise the plain title is shown.
    if (countFormat_.empty() || hasSelection() || itemCount() == 0) {
        return title_;
    }
    return formatCount(countFormat_, static_cast<std::int64_t>(itemCount()), core::shownLanguage());
}

std::string Picker::countText() const {
    if (countFormat_.empty()) {
        return {};
    }
    return formatCount(countFormat_, static_cast<std::int64_t>(itemCount()), core::shownLanguage());
}

} // namespace toolkit
