#include "toolkit/Views.hpp"

#include "toolkit/UiLoop.hpp"

#include <fmt/format.h>

namespace toolkit {

std::string_view kindName(ViewKind kind) {
    switch (kind) {
    case ViewKind::Page:
        return "page";
    case ViewKind::StackLayout:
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
    case ViewKind::ActivityIndicator:
        return "busy";
    case ViewKind::ListView:
        return "list";
    case ViewKind::ViewCell:
        return "cell";
    }
    return "view";
}

std::string Color::hex() const {
    return a == 255 ? fmt::format("#{:02x}{:02x}{:02x}", r, g, b)
                    : fmt::format("#{:02x}{:02x}{:02x}{:02x}", r, g, b, a);
}

const Color Color::Default{0, 0, 0, 0};
const Color Color::Black{0, 0, 0};
const Color Color::White{255, 255, 255};
const Color Color::Gray{128, 128, 128};
const Color Color::DarkGreen{0, 100, 0};
const Color Color::ForestGreen{34, 139, 34};
const Color Color::SaddleBrown{139, 69, 19};
const Color Color::SlateGray{112, 128, 144};
const Color Color::Red{220, 38, 38};

const LayoutOptions LayoutOptions::Start{LayoutAlignment::Start, false};
const LayoutOptions LayoutOptions::Center{LayoutAlignment::Center, false};
const LayoutOptions LayoutOptions::End{LayoutAlignment::End, false};
const LayoutOptions LayoutOptions::Fill{LayoutAlignment::Fill, false};
const LayoutOptions LayoutOptions::StartAndExpand{LayoutAlignment::Start, true};
const LayoutOptions LayoutOptions::CenterAndExpand{LayoutAlignment::Center, true};
const LayoutOptions LayoutOptions::EndAndExpand{LayoutAlignment::End, true};
const LayoutOptions LayoutOptions::FillAndExpand{LayoutAlignment::Fill, true};

// ---- change notification ----

namespace {
std::uint64_t changeGeneration = 0;
bool flushQueued = false;
std::vector<std::function<void()>>& observers() {
    static std::vector<std::function<void()>> list;
    return list;
}
std::uint64_t nextViewId = 1;
} // namespace

void Changes::mark() {
    ++changeGeneration;
    if (flushQueued || observers().empty()) {
        return;
    }
    flushQueued = true;
    UiLoop::post([] {
        flushQueued = false;
        auto list = observers();
        for (auto& observer : list) {
            observer();
        }
    });
}

std::uint64_t Changes::generation() {
    return changeGeneration;
}
void Changes::observe(std::function<void()> observer) {
    observers().push_back(std::move(observer));
}
void Changes::clearObservers() {
    observers().clear();
    flushQueued = false;
}

// ---- View ----

View::View(ViewKind kind) : kind_(kind), id_(nextViewId++) {}
View::~View() = default;

void View::setName(std::string name) {
    name_ = std::move(name);
    changed();
}
void View::setHorizontalOptions(LayoutOptions options) {
    horizontalOptions_ = options;
    changed();
}
void View::setVerticalOptions(LayoutOptions options) {
    verticalOptions_ = options;
    changed();
}

const Item& View::bindingContext() const {
    if (ownContext_ || !parent_) {
        return bindingContext_;
    }
    return parent_->bindingContext();
}

void View::setBindingContext(Item context) {
    bindingContext_ = std::move(context);
    ownContext_ = static_cast<bool>(bindingContext_);
    onBindingContextChanged();
}

void View::onBindingContextChanged() {
    for (View* child : children()) {
        child->onBindingContextChanged();
    }
}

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

// ---- StackLayout ----

void StackLayout::setOrientation(StackOrientation orientation) {
    orientation_ = orientation;
    changed();
}
void StackLayout::setSpacing(double spacing) {
    spacing_ = spacing;
    changed();
}
View& StackLayout::add(std::unique_ptr<View> child) {
    adopt(*child);
    children_.push_back(std::move(child));
    children_.back()->refreshBindings();
    changed();
    return *children_.back();
}
std::vector<View*> StackLayout::children() const {
    std::vector<View*> list;
    for (const auto& child : children_) {
        list.push_back(child.get());
    }
    return list;
}

// ---- Label ----

void Label::setText(std::string text) {
    text_ = std::move(text);
    changed();
}
void Label::setTextColor(Color color) {
    textColor_ = color;
    changed();
}
void Label::setFont(Font font) {
    font_ = font;
    changed();
}
void Label::setHorizontalTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    changed();
}
void Label::bindText(std::string path) {
    textPath_ = std::move(path);
    onBindingContextChanged();
}
void Label::onBindingContextChanged() {
    if (!textPath_.empty()) {
        setText(bindingContext().property(textPath_).value_or(""));
    }
}

// ---- Entry ----

void Entry::setText(std::string text) {
    if (text == text_) {
        return;
    }
    TextChangedEventArgs args{std::move(text_), text};
    text_ = std::move(text);
    changed();
    textChanged.raise(*this, args);
}
void Entry::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    changed();
}
void Entry::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        focused_ = false;
    }
    changed();
}
bool Entry::focus() {
    if (!enabled_) {
        return false;
    }
    focused_ = true;
    changed();
    return true;
}
void Entry::unfocus() {
    focused_ = false;
    changed();
}
void Entry::typeText(std::string text) {
    if (enabled_) {
        setText(std::move(text));
    }
}

// ---- Button ----

void Button::setText(std::string text) {
    text_ = std::move(text);
    changed();
}
void Button::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}
bool Button::tap() {
    if (!enabled_) {
        return false;
    }
    clicked.raise(*this);
    return true;
}

// ---- Picker ----

void Picker::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}
void Picker::addItem(Text item) {
    items_.push_back(std::move(item));
    changed();
}
void Picker::clearItems() {
    items_.clear();
    selectedIndex_ = -1;
    changed();
}
void Picker::setSelectedIndex(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size())) {
        throw std::out_of_range("no picker item at index " + std::to_string(index));
    }
    if (index == selectedIndex_) {
        return;
    }
    selectedIndex_ = index;
    changed();
    selectedIndexChanged.raise(*this);
}
Text Picker::selectedItem() const {
    return hasSelection() ? items_[static_cast<std::size_t>(selectedIndex_)] : std::nullopt;
}
void Picker::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        focused_ = false;
    }
    changed();
}
bool Picker::focus() {
    if (!enabled_) {
        return false;
    }
    focused_ = true;
    changed();
    return true;
}
bool Picker::choose(int index) {
    if (!enabled_ || index < 0 || index >= static_cast<int>(items_.size())) {
        return false;
    }
    setSelectedIndex(index);
    return true;
}

// ---- Image, ActivityIndicator ----

void Image::setSource(std::string address) {
    source_ = std::move(address);
    changed();
}
void ActivityIndicator::setRunning(bool running) {
    running_ = running;
    changed();
}

// ---- ViewCell, ListView ----

void ViewCell::setView(std::unique_ptr<View> view) {
    view_ = std::move(view);
    if (view_) {
        adopt(*view_);
        view_->refreshBindings();
    }
    changed();
}
std::vector<View*> ViewCell::children() const {
    return view_ ? std::vector<View*>{view_.get()} : std::vector<View*>{};
}

void ListView::setItemTemplate(DataTemplate itemTemplate) {
    template_ = std::move(itemTemplate);
    rebuildCells();
}

void ListView::setItemsSource(std::vector<Item> items) {
    items_ = std::move(items);
    rebuildCells();
    if (selectedIndex_ != -1) {
        selectedIndex_ = -1;
        itemSelected.raise(*this, SelectedItemChangedEventArgs{});
    }
}

void ListView::rebuildCells() {
    cells_.clear();
    for (const auto& item : items_) {
        auto cell = template_ ? template_() : std::make_unique<ViewCell>();
        adopt(*cell);
        cell->setBindingContext(item);
        cells_.push_back(std::move(cell));
    }
    changed();
}

std::vector<View*> ListView::children() const {
    std::vector<View*> list;
    for (const auto& cell : cells_) {
        list.push_back(cell.get());
    }
    return list;
}

bool ListView::selectRow(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        return false;
    }
    selectedIndex_ = index;
    changed();
    itemSelected.raise(
        *this, SelectedItemChangedEventArgs{items_[static_cast<std::size_t>(index)], index});
    return true;
}

} // namespace toolkit
