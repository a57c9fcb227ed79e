#pragma once
// A picker of one text among its items, and the paging of a long picker's items for a drawing
// that shows them as a list.
#include "toolkit/BasicViews.hpp"
#include "toolkit/Event.hpp"
#include "toolkit/Item.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace toolkit {

class Picker : public FocusableView {
public:
    // Past this many items a drawing shows the picker as a list that asks for the items it shows.
    static constexpr std::size_t ManyItems = 300;
    // Items a drawing is taken to show until one says, and the most it may ask for.
    static constexpr int DefaultSeenItems = 12;
    static constexpr int MaxSeenItems = 500;

    Picker() : FocusableView(ViewKind::Picker) {}
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // What the closed picker says while it holds items and has no choice, in ICU's message syntax
    // with the argument `count` ("{count, plural, one {# plant} other {# plants}}"); none: its
    // title. Throws std::invalid_argument for a message ICU cannot read.
    const std::string& countFormat() const { return countFormat_; }
    void setCountFormat(std::string format);
    // The closed picker's words: how many items it holds while it has some and no choice (in the
    // device's language), else its title.
    std::string shownTitle() const;
    // How many items it holds, in the device's language, whatever the choice (the zero form when
    // it holds none); empty without a count format.
    std::string countText() const;
    // Whether it is drawn with its items in sight, the choice checked, under its count, rather
    // than closed (a few results to read). A picker of many items is drawn closed all the same.
    bool drawnInline() const { return drawnInline_; }
    void setDrawnInline(bool drawnInline);
    ItemRange<core::Text> items() const { return ItemRange<core::Text>(items_); }
    std::size_t itemCount() const { return items_.count(); }
    core::Text itemAt(std::size_t index) const { return items_.itemAt(index); }
    void addItem(core::Text item);
    // Replaces the items by those of `source`, which others may share (added items follow them):
    // no selection is left and no selection change is reported.
    void setItemSource(std::shared_ptr<const TextSource> source);
    // The source told of a newer snapshot: it is shown from now on, the choice kept on the item
    // chosen (reported as cleared when the snapshot no longer holds it).
    void takeNewerItems();
    // Removes every item: no selection is left and no selection change is reported.
    void clearItems();
    // The items from this index on are new in this loop turn's changes (0: all of them).
    std::size_t itemsChangedFrom() const { return itemsChangedFrom_; }
    int selectedIndex() const { return selectedIndex_; }
    // Reports the change when the index really changes; -1 clears the selection.
    void setSelectedIndex(int index);
    bool hasSelection() const { return selectedIndex_ >= 0; }
    // The item at the selected index; none when nothing is selected or the item is missing.
    core::Text selectedItem() const;
    // The key of the chosen item when its source names items by keys: the choice follows that
    // item into every newer snapshot of the source, and is gone once a snapshot lacks it.
    std::optional<std::int64_t> selectedKey() const;
    Event<Choice> choiceChanged;

    // A person chose an item: ignored while disabled or out of range.
    bool choose(int index);

    // Whether a drawing shows the items as a list that asks for those it shows, rather than all
    // at once: they come from a source read as they are shown, or there are more than ManyItems.
    bool drawnAsList() const;
    // A drawing of it as a list shows `count` items from item `top` on (clamped to the items); it
    // is told those and a screenful either side (the items from shownFirst() to shownEnd()).
    void showItems(int top, int count);
    int topItem() const { return top_; }
    int shownFirst() const;
    int shownEnd() const;
    // The first item from `from` on, going round past the end, whose text starts with `prefix`
    // (letters of either case alike), shown on top; -1 when there is none. A drawing hears of
    // the item found (soughtItem) with the shown items. A source that seeks off the UI thread
    // answers later: -1 now, and the item found once its search returns (the newest search's
    // only).
    int seek(std::string_view prefix, int from);
    int soughtItem() const { return sought_; }
    // Searches are numbered as they are asked: a drawing that asked one waits for the item found
    // by that number, since the answer of a search sought off the UI thread comes after it.
    std::uint64_t searchesAsked() const { return seeks_; }
    std::uint64_t searchAnswered() const { return answered_; }
    // Its source's items came in where it showed none yet: the shown items and the chosen one
    // are drawn again.
    void rereadShownItems();
    // A picker under another page keeps of its source what the source keeps while covered, and
    // the text and key of its choice; shown again, it shows what its source shows then, its
    // choice kept on the item chosen.
    void setCovered(bool covered);

private:
    // A shared source's items, then those added one by one.
    class Items final : public TextSource {
    public:
        std::size_t count() const override;
        core::Text itemAt(std::size_t index) const override;
        std::optional<std::size_t> seek(std::string_view prefix, std::size_t from,
                                        std::size_t end) const override;
        bool hasKeys() const override;
        bool holdsEveryKey() const override;
        std::optional<std::int64_t> keyAt(std::size_t index) const override;
        std::optional<std::size_t> indexOfKey(std::int64_t key) const override;
        std::shared_ptr<const TextSource> shared;
        std::vector<core::Text> added;
    };
    void itemsChanged(std::size_t from);
    // Has the shared source tell this picker of its newer snapshots.
    void listenToSource();
    // Chooses the item of `key` in the items now, without reporting it as a new choice; reports
    // the choice gone when they no longer hold it, and waits for the rest of the keys when they
    // are still being read.
    void placeChoice(std::optional<std::int64_t> key);

    std::string title_;
    std::string countFormat_;
    Items items_;
    std::size_t itemsChangedFrom_ = 0;
    int selectedIndex_ = -1;
    std::optional<std::int64_t> selectedKey_;
    // The key of a choice whose item is not among the keys read yet.
    std::optional<std::int64_t> waitingKey_;
    int top_ = 0;
    int seen_ = DefaultSeenItems;
    int sought_ = -1;
    // Searches asked of the source; an answer counts only for the newest.
    std::uint64_t seeks_ = 0;
    std::uint64_t answered_ = 0; // the search soughtItem() answers
    bool drawnAsList_ = false;   // as drawings were last told
    bool drawnInline_ = false;
    bool covered_ = false;
    // While its source is kept as the source keeps it covered: the choice then, and its text.
    std::optional<std::pair<int, core::Text>> coveredChoice_;
    // Told by a source of newer snapshots while this picker lives; a source outliving it (shared
    // by a test) finds it gone.
    std::shared_ptr<Picker*> self_ = std::make_shared<Picker*>(this);
};

} // namespace toolkit
