#pragma once
// Retained views. A view knows nothing of how it is drawn: each change is recorded as a change of
// that view (what of it changed), and whoever draws the window hears of a loop turn's changes once;
// the test driver reads the tree itself.
#include "toolkit/Event.hpp"
#include "toolkit/Item.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

enum class ViewKind {
    Page,
    Stack,
    Label,
    Entry,
    Button,
    Picker,
    Image,
    BusyIndicator,
    RowList,
    RowView
};
std::string_view kindName(ViewKind kind);

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    std::string hex() const; // "#rrggbb" or "#rrggbbaa"
    bool operator==(const Color&) const = default;

    static const Color Inherit; // transparent: the drawing's own colour
    static const Color DarkGreen, DimGray;
};

// The look of a label's text. The sizes keep the platform's numbering (normal 0 .. large 4).
enum class TextSize { Normal = 0, Tiny = 1, Small = 2, Medium = 3, Large = 4 };
struct TextStyle {
    TextSize size = TextSize::Normal;
    bool bold = false;
    bool italic = false;
    bool operator==(const TextStyle&) const = default;
};

// Where a view sits along one axis of its stack, and whether it takes the spare room.
enum class Align { Start, Center, End, Fill };
struct Placement {
    Align align = Align::Fill;
    bool grows = false;
    bool operator==(const Placement&) const = default;
};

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

class View {
public:
    explicit View(ViewKind kind);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    ViewKind kind() const { return kind_; }
    std::uint64_t id() const { return id_; } // unique in the process
    const std::string& name() const { return name_; }
    void setName(std::string name);
    View* parent() const { return parent_; }
    virtual std::vector<View*> children() const { return {}; }

    Placement placementX() const { return placementX_; }
    void setPlacementX(Placement placement);
    Placement placementY() const { return placementY_; }
    void setPlacementY(Placement placement);

    // The record the view shows; it flows down to children that have none of their own, and
    // bound labels read their texts from it.
    const Item& item() const;
    void setItem(Item item);
    // Re-reads bound values (after the view moved under another parent).
    void refreshBindings() { onItemChanged(); }

    // The first view named `name` in this tree (this view included), or null.
    View* findByName(std::string_view name);
    View* findById(std::uint64_t id);

protected:
    void changed(Change what) { Changes::mark(*this, what); }
    bool isPending(Change what) const { return (pending_ & static_cast<unsigned>(what)) != 0; }
    void adopt(View& child) { child.parent_ = this; }
    virtual void onItemChanged();

private:
    ViewKind kind_;
    std::uint64_t id_;
    std::string name_;
    View* parent_ = nullptr;
    Placement placementX_;
    Placement placementY_;
    Item item_;
    bool ownItem_ = false;
    friend class Changes;
    unsigned pending_ = 0;
    std::size_t pendingSlot_ = 0;
};

enum class Axis { Vertical = 0, Horizontal = 1 };

class Stack : public View {
public:
    Stack() : View(ViewKind::Stack) {}
    Axis axis() const { return axis_; }
    void setAxis(Axis axis);
    double spacing() const { return spacing_; }
    void setSpacing(double spacing);
    // Adds a child at the end and returns it.
    View& add(std::unique_ptr<View> child);
    template <class V> V& add(std::unique_ptr<V> child) {
        auto& added = add(std::unique_ptr<View>(std::move(child)));
        return static_cast<V&>(added);
    }
    std::vector<View*> children() const override;

private:
    Axis axis_ = Axis::Vertical;
    double spacing_ = 6;
    std::vector<std::unique_ptr<View>> children_;
};

enum class TextAlign { Start, Center, End };

class Label : public View {
public:
    Label() : View(ViewKind::Label) {}
    const std::string& text() const { return text_; }
    void setText(std::string text);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextStyle textStyle() const { return style_; }
    void setTextStyle(TextStyle style);
    TextAlign textAlign() const { return alignment_; }
    void setTextAlign(TextAlign alignment);
    // Binds the text to a property of the view's item, by name. A missing value shows as
    // the empty text; the label follows the item when it changes.
    void bindText(std::string path);

protected:
    void onItemChanged() override;

private:
    std::string text_;
    Color textColor_ = Color::Inherit;
    TextStyle style_;
    TextAlign alignment_ = TextAlign::Start;
    std::string textPath_;
};

struct TextEdited {
    std::string oldText;
    std::string newText;
};

// A view a person types in or chooses from: it may be disabled, and it may hold the input
// focus, which it loses when it is disabled.
class FocusableView : public View {
public:
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isFocused() const { return focused_; }
    // Asks for the input focus; false when the view cannot take it (disabled).
    bool focus();
    void unfocus();

protected:
    using View::View;

private:
    bool enabled_ = true;
    bool focused_ = false;
};

class Entry : public FocusableView {
public:
    Entry() : FocusableView(ViewKind::Entry) {}
    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    Event<TextEdited> edited;

    // A person typed: ignored while disabled.
    void typeText(std::string text);

private:
    std::string text_;
    std::string placeholder_;
};

class Button : public View {
public:
    Button() : View(ViewKind::Button) {}
    const std::string& text() const { return text_; }
    void setText(std::string text);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    Event<Tap> tapped;

    // A person tapped: ignored while disabled. Returns whether the tap was taken.
    bool tap();

private:
    std::string text_;
    bool enabled_ = true;
};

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
    ItemRange<core::Text> items() const { return ItemRange<core::Text>(items_); }
    std::size_t itemCount() const { return items_.count(); }
    core::Text itemAt(std::size_t index) const { return items_.itemAt(index); }
    void addItem(core::Text item);
    // Replaces the items by those of `source`, which others may share (added items follow them):
    // no selection is left and no selection change is reported.
    void setItemSource(std::shared_ptr<const TextSource> source);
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
    Event<Choice> choiceChanged;

    // A person chose an item: ignored while disabled or out of range.
    bool choose(int index);

    // Whether a drawing shows the items as a list that asks for those it shows, rather than all
    // at once: they come from a shared source, or there are more than ManyItems.
    bool drawnAsList() const;
    // A drawing of it as a list shows `count` items from item `top` on (clamped to the items); it
    // is told those and a screenful either side (the items from shownFirst() to shownEnd()).
    void showItems(int top, int count);
    int topItem() const { return top_; }
    int shownFirst() const;
    int shownEnd() const;
    // The first item from `from` on, going round past the end, whose text starts with `prefix`
    // (letters of either case alike), shown on top; -1 when there is none. A drawing hears of
    // the item found (soughtItem) with the shown items.
    int seek(std::string_view prefix, int from);
    int soughtItem() const { return sought_; }

private:
    // A shared source's items, then those added one by one.
    class Items final : public TextSource {
    public:
        std::size_t count() const override;
        core::Text itemAt(std::size_t index) const override;
        std::shared_ptr<const TextSource> shared;
        std::vector<core::Text> added;
    };
    void itemsChanged(std::size_t from);

    std::string title_;
    std::string countFormat_;
    Items items_;
    std::size_t itemsChangedFrom_ = 0;
    int selectedIndex_ = -1;
    int top_ = 0;
    int seen_ = DefaultSeenItems;
    int sought_ = -1;
    bool drawnAsList_ = false; // as drawings were last told
};

class Image : public View {
public:
    Image() : View(ViewKind::Image) {}
    const std::string& source() const { return source_; }
    // The address of the picture; the drawing fetches it itself.
    void setSource(std::string address);
    // What the picture shows, in words, for those who cannot see it (a screen reader says it);
    // whoever sets a picture says what it is. Empty: nothing to say.
    const std::string& description() const { return description_; }
    void setDescription(std::string words);

private:
    std::string source_;
    std::string description_;
};

class BusyIndicator : public View {
public:
    BusyIndicator() : View(ViewKind::BusyIndicator) {}
    bool busy() const { return busy_; }
    void setBusy(bool busy);

private:
    bool busy_ = false;
};

// A list row whose content is any view tree; the list sets its item to the row's record.
class RowView : public View {
public:
    RowView() : View(ViewKind::RowView) {}
    View* view() const { return view_.get(); }
    void setView(std::unique_ptr<View> view);
    std::vector<View*> children() const override;

    // The index of the list's item this row shows.
    int index() const { return index_; }
    // Made, or moved to another item, in this loop turn's changes of its list.
    bool isNew() const { return new_; }
    bool hasMoved() const { return moved_; }

private:
    friend class RowList;
    std::unique_ptr<View> view_;
    int index_ = -1;
    bool new_ = false;
    bool moved_ = false;
};

// Makes the view of one row.
using RowMaker = std::function<std::unique_ptr<RowView>()>;

template <class Row> RowMaker rowMaker() {
    return [] { return std::make_unique<Row>(); };
}

struct RowSelection {
    Item item; // empty when the selection became empty
    int index = -1;
};

// A list of items, each shown by a row. The list holds every item, but makes row views only for
// the rows a drawing shows and a screenful before and after them, and reuses them as the shown
// rows move: a long list costs what is seen.
class RowList : public View {
public:
    // Rows a drawing is taken to show until one says (a phone's screenful), and the most it may ask
    // for.
    static constexpr int DefaultSeenRows = 12;
    static constexpr int MaxSeenRows = 500;

    RowList() : View(ViewKind::RowList) {}
    void setRowMaker(RowMaker maker);
    // Replaces the items. A selection is dropped, which is reported as an empty selection.
    void setItems(std::vector<Item> items);
    // The same with items read from `source`, which others may share.
    void setItemSource(std::shared_ptr<const ItemSource> source);
    ItemRange<Item> items() const { return ItemRange<Item>(*items_); }
    int selectedIndex() const { return selectedIndex_; }
    Event<RowSelection> rowSelected;
    std::vector<View*> children() const override;

    // A drawing shows `count` rows from item `top` on (clamped to the items).
    void showRows(int top, int count);
    int topRow() const { return top_; }
    // The row views made now, in item order: rows()[i] shows item firstRow() + i.
    const std::vector<std::unique_ptr<RowView>>& rows() const { return rows_; }
    int firstRow() const { return first_; }

    // A person chose a row: ignored when out of range.
    bool selectRow(int index);

    // A list under another page keeps no row views; they are made again once it is shown.
    void setCovered(bool covered);
    bool isCovered() const { return covered_; }

private:
    // Makes, reuses and drops row views so that exactly the rows around the shown ones exist;
    // `rebind` gives every kept row its item again (the items were replaced).
    void arrangeRows(bool rebind);
    RowMaker maker_;
    std::shared_ptr<const ItemSource> items_ =
        std::make_shared<KeptSource<Item>>(std::vector<Item>{});
    std::vector<std::unique_ptr<RowView>> rows_;
    int first_ = 0;
    int top_ = 0;
    int seen_ = DefaultSeenRows;
    int selectedIndex_ = -1;
    bool covered_ = false;
};

} // namespace toolkit
