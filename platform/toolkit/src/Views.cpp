#include "toolkit/Views.hpp"

#include "toolkit/UiLoop.hpp"

#include <fmt/format.h>

namespace toolkit {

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
    return "view";
}

std::string Color::hex() const {
    return a == 255 ? fmt::format("#{:02x}{:02x}{:02x}", r, g, b)
                    : fmt::format("#{:02x}{:02x}{:02x}{:02x}", r, g, b, a);
}

const Color Color::Inherit{0, 0, 0, 0};
const Color Color::DarkGreen{0, 100, 0};
const Color Color::SlateGray{112, 128, 144};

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
void View::setPlacementX(Placement placement) {
    placementX_ = placement;
    changed();
}
void View::setPlacementY(Placement placement) {
    placementY_ = placement;
    changed();
}

const Item& View::item() const {
    if (ownItem_ || !parent_) {
        return item_;
    }
    return parent_->item();
}

void View::setItem(Item item) {
    item_ = std::move(item);
    ownItem_ = static_cast<bool>(item_);
    onItemChanged();
}

void View::onItemChanged() {
    for (View* child : children()) {
        child->onItemChanged();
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

// ---- Stack ----

void Stack::setAxis(Axis axis) {
    axis_ = axis;
    changed();
}
void Stack::setSpacing(double spacing) {
    spacing_ = spacing;
    changed();
}
View& Stack::add(std::unique_ptr<View> child) {
    adopt(*child);
    children_.push_back(std::move(child));
    children_.back()->refreshBindings();
    changed();
    return *children_.back();
}
std::vector<View*> Stack::children() const {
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
void Label::setTextStyle(TextStyle style) {
    style_ = style;
    changed();
}
void Label::setTextAlign(TextAlign alignment) {
    alignment_ = alignment;
    changed();
}
void Label::bindText(std::string path) {
    textPath_ = std::move(path);
    onItemChanged();
}
void Label::onItemChanged() {
    if (!textPath_.empty()) {
        setText(shown(item().property(textPath_)));
    }
}

// ---- Entry ----

void Entry::setText(std::string text) {
    if (text == text_) {
        return;
    }
    TextEdited args{std::move(text_), text};
    text_ = std::move(text);
    changed();
    edited.raise(*this, args);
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
    tapped.raise(*this, Tap{});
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
    choiceChanged.raise(*this, Choice{index});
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

// ---- Image, BusyIndicator ----

void Image::setSource(std::string address) {
    source_ = std::move(address);
    changed();
}
void BusyIndicator::setBusy(bool busy) {
    busy_ = busy;
    changed();
}

// ---- RowView, RowList ----

void RowView::setView(std::unique_ptr<View> view) {
    view_ = std::move(view);
    if (view_) {
        adopt(*view_);
        view_->refreshBindings();
    }
    changed();
}
std::vector<View*> RowView::children() const {
    return view_ ? std::vector<View*>{view_.get()} : std::vector<View*>{};
}

void RowList::setRowMaker(RowMaker maker) {
    maker_ = std::move(maker);
    rebuildRows();
}

void RowList::setItems(std::vector<Item> items) {
    items_ = std::move(items);
    rebuildRows();
    if (selectedIndex_ != -1) {
        selectedIndex_ = -1;
        rowSelected.raise(*this, RowSelection{});
    }
}

void RowList::rebuildRows() {
    rows_.clear();
    for (const auto& item : items_) {
        auto row = maker_ ? maker_() : std::make_unique<RowView>();
        adopt(*row);
        row->setItem(item);
        rows_.push_back(std::move(row));
    }
    changed();
}

std::vector<View*> RowList::children() const {
    std::vector<View*> list;
    for (const auto& row : rows_) {
        list.push_back(row.get());
    }
    return list;
}

bool RowList::selectRow(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        return false;
    }
    selectedIndex_ = index;
    changed();
    rowSelected.raise(*this, RowSelection{items_[static_cast<std::size_t>(index)], index});
    return true;
}

} // namespace toolkit
