#pragma once
// Retained views. A view knows nothing of how it is drawn: every change marks the window as
// changed, and whoever draws it (the device screen, the test driver) reads the tree.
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
    StackLayout,
    Label,
    Entry,
    Button,
    Picker,
    Image,
    ActivityIndicator,
    ListView,
    ViewCell
};
std::string_view kindName(ViewKind kind);

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    std::string hex() const; // "#rrggbb" or "#rrggbbaa"
    bool operator==(const Color&) const = default;

    static const Color Default; // transparent: the drawing's own colour
    static const Color Black, White, Gray, DarkGreen, ForestGreen, SaddleBrown, SlateGray, Red;
};

enum class NamedSize { Default = 0, Micro = 1, Small = 2, Medium = 3, Large = 4 };
enum class FontAttributes { None = 0, Bold = 1, Italic = 2 };
struct Font {
    NamedSize size = NamedSize::Default;
    FontAttributes attributes = FontAttributes::None;
    static Font systemFontOfSize(NamedSize size, FontAttributes attributes = FontAttributes::None) {
        return Font{size, attributes};
    }
    bool operator==(const Font&) const = default;
};

enum class LayoutAlignment { Start, Center, End, Fill };
struct LayoutOptions {
    LayoutAlignment alignment = LayoutAlignment::Fill;
    bool expands = false;
    bool operator==(const LayoutOptions&) const = default;

    static const LayoutOptions Start, Center, End, Fill;
    static const LayoutOptions StartAndExpand, CenterAndExpand, EndAndExpand, FillAndExpand;
};

// Marks the window as changed; observers hear of it once, after the loop turn that made it.
class Changes {
public:
    static void mark();
    static std::uint64_t generation();
    static void observe(std::function<void()> observer);
    static void clearObservers();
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

    LayoutOptions horizontalOptions() const { return horizontalOptions_; }
    void setHorizontalOptions(LayoutOptions options);
    LayoutOptions verticalOptions() const { return verticalOptions_; }
    void setVerticalOptions(LayoutOptions options);

    // The binding context flows down to children that have none of their own.
    const Item& bindingContext() const;
    void setBindingContext(Item context);
    // Re-reads bound values (after the view moved under another parent).
    void refreshBindings() { onBindingContextChanged(); }

    // The first view named `name` in this tree (this view included), or null.
    View* findByName(std::string_view name);
    View* findById(std::uint64_t id);

protected:
    void changed() { Changes::mark(); }
    void adopt(View& child) { child.parent_ = this; }
    virtual void onBindingContextChanged();

private:
    ViewKind kind_;
    std::uint64_t id_;
    std::string name_;
    View* parent_ = nullptr;
    LayoutOptions horizontalOptions_ = LayoutOptions::Fill;
    LayoutOptions verticalOptions_ = LayoutOptions::Fill;
    Item bindingContext_;
    bool ownContext_ = false;
};

enum class StackOrientation { Vertical = 0, Horizontal = 1 };

class StackLayout : public View {
public:
    StackLayout() : View(ViewKind::StackLayout) {}
    StackOrientation orientation() const { return orientation_; }
    void setOrientation(StackOrientation orientation);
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
    StackOrientation orientation_ = StackOrientation::Vertical;
    double spacing_ = 6;
    std::vector<std::unique_ptr<View>> children_;
};

enum class TextAlignment { Start, Center, End };

class Label : public View {
public:
    Label() : View(ViewKind::Label) {}
    const std::string& text() const { return text_; }
    void setText(std::string text);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    Font font() const { return font_; }
    void setFont(Font font);
    TextAlignment horizontalTextAlignment() const { return alignment_; }
    void setHorizontalTextAlignment(TextAlignment alignment);
    // Binds the text to a property of the binding context, by name. A missing value shows as
    // the empty text; the label follows the context when it changes.
    void bindText(std::string path);
    const std::string& textBinding() const { return textPath_; }

protected:
    void onBindingContextChanged() override;

private:
    std::string text_;
    Color textColor_ = Color::Default;
    Font font_;
    TextAlignment alignment_ = TextAlignment::Start;
    std::string textPath_;
};

struct TextChangedEventArgs {
    std::string oldText;
    std::string newText;
};

class Entry : public View {
public:
    Entry() : View(ViewKind::Entry) {}
    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isFocused() const { return focused_; }
    // Asks for the input focus; false when the entry cannot take it (disabled).
    bool focus();
    void unfocus();
    Event<TextChangedEventArgs> textChanged;

    // A person typed: ignored while disabled.
    void typeText(std::string text);

private:
    std::string text_;
    std::string placeholder_;
    bool enabled_ = true;
    bool focused_ = false;
};

class Button : public View {
public:
    Button() : View(ViewKind::Button) {}
    const std::string& text() const { return text_; }
    void setText(std::string text);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    Event<> clicked;

    // A person tapped: ignored while disabled. Returns whether the tap was taken.
    bool tap();

private:
    std::string text_;
    bool enabled_ = true;
};

class Picker : public View {
public:
    Picker() : View(ViewKind::Picker) {}
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::vector<Text>& items() const { return items_; }
    void addItem(Text item);
    // Removes every item: no selection is left and no selection change is reported.
    void clearItems();
    int selectedIndex() const { return selectedIndex_; }
    // Reports the change when the index really changes; -1 clears the selection.
    void setSelectedIndex(int index);
    bool hasSelection() const { return selectedIndex_ >= 0; }
    // The item at the selected index; none when nothing is selected or the item is missing.
    Text selectedItem() const;
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isFocused() const { return focused_; }
    // Asks for the input focus; false when the picker cannot take it (disabled).
    bool focus();
    Event<> selectedIndexChanged;

    // A person chose an item: ignored while disabled or out of range.
    bool choose(int index);

private:
    std::string title_;
    std::vector<Text> items_;
    int selectedIndex_ = -1;
    bool enabled_ = true;
    bool focused_ = false;
};

class Image : public View {
public:
    Image() : View(ViewKind::Image) {}
    const std::string& source() const { return source_; }
    // The address of the picture; the drawing fetches it itself.
    void setSource(std::string address);

private:
    std::string source_;
};

class ActivityIndicator : public View {
public:
    ActivityIndicator() : View(ViewKind::ActivityIndicator) {}
    bool isRunning() const { return running_; }
    void setRunning(bool running);

private:
    bool running_ = false;
};

// A list row whose content is any view tree; the list sets its binding context to the row item.
class ViewCell : public View {
public:
    ViewCell() : View(ViewKind::ViewCell) {}
    View* view() const { return view_.get(); }
    void setView(std::unique_ptr<View> view);
    std::vector<View*> children() const override;

private:
    std::unique_ptr<View> view_;
};

// Creates one cell per row.
using DataTemplate = std::function<std::unique_ptr<ViewCell>()>;

template <class Cell> DataTemplate templateOf() {
    return [] { return std::make_unique<Cell>(); };
}

struct SelectedItemChangedEventArgs {
    Item selectedItem; // empty when the selection became empty
    int selectedItemIndex = -1;
};

class ListView : public View {
public:
    ListView() : View(ViewKind::ListView) {}
    void setItemTemplate(DataTemplate itemTemplate);
    // Replaces the rows. A selection is dropped, which is reported as an empty selection.
    void setItemsSource(std::vector<Item> items);
    const std::vector<Item>& itemsSource() const { return items_; }
    const std::vector<std::unique_ptr<ViewCell>>& cells() const { return cells_; }
    int selectedIndex() const { return selectedIndex_; }
    Event<SelectedItemChangedEventArgs> itemSelected;
    std::vector<View*> children() const override;

    // A person chose a row: ignored when out of range.
    bool selectRow(int index);

private:
    void rebuildCells();
    DataTemplate template_;
    std::vector<Item> items_;
    std::vector<std::unique_ptr<ViewCell>> cells_;
    int selectedIndex_ = -1;
};

} // namespace toolkit
