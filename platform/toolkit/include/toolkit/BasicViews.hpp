#pragma once
// The views that show or take one thing: stacks of views, labels, entries, buttons, pictures and
// busy indicators.
#include "toolkit/Event.hpp"
#include "toolkit/View.hpp"

#include <memory>
#include <string>
#include <vector>

namespace toolkit {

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

} // namespace toolkit
