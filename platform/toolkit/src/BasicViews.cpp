/*
 * Setters of the basic views record a change only when the value really differs, each under the
 * kind of change a drawing redraws: Look for styling, or Text, Enabled, Focus, Busy or Content.
 * Actions a person takes (typeText, tap, focus) are refused on disabled views. Entry raises edited
 * after recording its new text. A label bound to a path takes its text from the item each time the
 * item changes.
 */
#include "toolkit/BasicViews.hpp"

#include <utility>

namespace toolkit {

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
View& Stack::add(std::unique_ptr<View> child) {
    // Adopted before its bindings are read, so the child reads this stack's item through its
    // parent.
    adopt(*child);
    children_.push_back(std::move(child));
    children_.back()->refreshBindings();
    changed(Change::Content);
    return *children_.back();
}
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
void Label::bindText(std::string path) {
    textPath_ = std::move(path);
    onItemChanged();
}
void Label::onItemChanged() {
    // An unbound label keeps the text it was given; a bound one is overwritten on each item change
    // with the shown form of the property at its path.
    if (!textPath_.empty()) {
        setText(core::shown(item().property(textPath_)));
    }
}

// ---- FocusableView ----

void FocusableView::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    // Disabling a focused view drops the focus first, so Focus is marked before Enabled.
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
    // Holds the old text and the new one, so handlers see both.
    TextEdited args{std::move(text_), text};
    text_ = std::move(text);
    changed(Change::Text);
    // Raised after the change is recorded, so handlers that read text() see the new value.
    edited.raise(*this, args);
}
void Entry::setPlaceholder(std::string placeholder) {
    if (placeholder != placeholder_) {
        placeholder_ = std::move(placeholder);
        changed(Change::Look);
    }
}
void Entry::typeText(std::string text) {
    // Typing into a disabled entry is dropped, while setText always applies.
    if (enabled()) {
        setText(std::move(text));
    }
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
bool Button::tap() {
    // A disabled button raises nothing and reports false.
    if (!enabled_) {
        return false;
    }
    tapped.raise(*this, Tap{});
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

} // namespace toolkit
