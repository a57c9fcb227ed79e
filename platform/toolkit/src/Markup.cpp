/*
 * Turns a markup text into a page's view tree. loadViewTree parses the XML with pugixml, checks
 * that the root is <Page>, applies the page's title and builds its one element child through
 * Builder. Builder::build makes one view per element, chosen by the element's name, and recurses
 * only into Stack children. It then hands each attribute to apply, which first handles the
 * attributes every view takes and then branches on the view's dynamic type. The value readers
 * look, flag, color and text turn attribute strings into typed values, and any bad value throws
 * std::runtime_error naming the element.
 */
#include "toolkit/Page.hpp"

#include "toolkit/LookNames.hpp"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <charconv>
#include <stdexcept>

namespace toolkit {
namespace {

// Always throws. Every markup error passes through here, so each message starts with the element,
// e.g. "markup <Label>: unknown attribute 'x'".
[[noreturn]] void fail(const pugi::xml_node& node, const std::string& what) {
    throw std::runtime_error("markup <" + std::string(node.name()) + ">: " + what);
}

// `what` names the kind of value in the error.
template <class Look>
Look look(const pugi::xml_node& node, std::string_view what, std::string_view value) {
    // parse<Look> gives an empty optional for a string that names no value of Look, and only that
    // case reaches the error.
    if (auto known = parse<Look>(value)) {
        return *known;
    }
    // fail never returns, so control cannot reach the end of this non-void function.
    fail(node, fmt::format("unknown {} '{}'", what, value));
}

// Only these two exact lowercase words are accepted; "True", "1" or "yes" all fail.
bool flag(const pugi::xml_node& node, std::string_view value) {
    if (value == "true") {
        return true;
    }
    if (value == "false") {
        return false;
    }
    fail(node, fmt::format("'{}' is neither true nor false", value));
}

// A named colour (which follows the device's appearance) or #rrggbb.
Color color(const pugi::xml_node& node, std::string_view value) {
    // A name that parses to ColorName::None is not taken as a colour; it goes on to the #rrggbb
    // check like any other text.
    if (auto name = parse<ColorName>(value); name && *name != ColorName::None) {
        return Color::named(*name);
    }
    // For "#1a2b3c", from_chars reads the six hex digits as 0x1a2b3c. The shifts by 16 and 8, cut
    // to uint8_t, give red 0x1a, green 0x2b and blue 0x3c. Requiring end to reach the seventh
    // character rejects "#12zz56", where parsing stops early.
    if (value.size() == 7 && value[0] == '#') {
        unsigned rgb = 0;
        auto [end, ec] = std::from_chars(value.data() + 1, value.data() + 7, rgb, 16);
        if (ec == std::errc{} && end == value.data() + 7) {
            return Color{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                         static_cast<std::uint8_t>(rgb)};
        }
    }
    fail(node, fmt::format("colour '{}' is neither a named colour nor #rrggbb", value));
}

// A function-local static, so the store is built on first use. It starts empty, and every "@Name"
// text fails until setNamedTexts gives it a callable.
NamedTexts& namedTexts() {
    static NamedTexts texts;
    return texts;
}

// A text as the markup writes it, or the application's text it names by "@Name".
std::string text(const pugi::xml_node& node, std::string_view value) {
    // An empty value, or one whose first character is not '@', is used as written.
    if (value.empty() || value.front() != '@') {
        return std::string(value);
    }
    const auto name = value.substr(1);
    // With no callable set, the lookup yields nullopt, so the name is reported as unknown.
    auto found = namedTexts() ? namedTexts()(name) : std::nullopt;
    if (!found) {
        fail(node, fmt::format("no text named '{}'", name));
    }
    return std::move(*found);
}

// Views nest no deeper than this: building, drawing and dropping a view tree go down it one
// call per level, and a screen needs a handful.
constexpr int MaxNesting = 64;

// Holds only a reference to the handler map, so it must not outlive the map passed to
// loadViewTree; it is created there as a temporary.
struct Builder {
    const MarkupHandlers& handlers;

    std::unique_ptr<View> build(const pugi::xml_node& node, int depth = 1) {
        // depth is 1 for the page's content view, so a chain of 65 nested views fails at the 65th.
        if (depth > MaxNesting) {
            fail(node, fmt::format("views nest deeper than {} levels", MaxNesting));
        }
        std::string_view kind = node.name();
        std::unique_ptr<View> view;
        // Only a Stack takes children. Its element children are built one level deeper, in
        // document order; text and comment nodes are skipped.
        if (kind == "Stack") {
            auto stack = std::make_unique<Stack>();
            for (auto child : node.children()) {
                if (child.type() == pugi::node_element) {
                    stack->add(build(child, depth + 1));
                }
            }
            view = std::move(stack);
        } else if (kind == "Label") {
            view = std::make_unique<Label>();
        } else if (kind == "Entry") {
            view = std::make_unique<Entry>();
        } else if (kind == "Button") {
            view = std::make_unique<Button>();
        } else if (kind == "Picker") {
            view = std::make_unique<Picker>();
        } else if (kind == "Image") {
            view = std::make_unique<Image>();
        } else if (kind == "BusyIndicator") {
            view = std::make_unique<BusyIndicator>();
        } else if (kind == "RowList") {
            view = std::make_unique<RowList>();
        } else {
            fail(node, "unknown view kind");
        }
        // Every other kind rejects any element child. Text between its tags is not an element and
        // passes.
        if (kind != "Stack") {
            for (auto child : node.children()) {
                if (child.type() == pugi::node_element) {
                    fail(node, "this view holds no child views");
                }
            }
        }
        // Attributes are applied after any children are built, in document order.
        for (auto attribute : node.attributes()) {
            apply(node, *view, attribute.name(), attribute.value());
        }
        return view;
    }

    void apply(const pugi::xml_node& node, View& view, std::string_view key,
               std::string_view value) {
        // These keys are checked before the type branches, so every view kind takes them.
        if (key == "name") {
            view.setName(std::string(value));
        } else if (key == "alignX") {
            // Alignment and growth are set separately, and each keeps the other half of the
            // current placement. This lets alignX and growX appear in either order.
            view.setPlacementX({look<Align>(node, "alignment", value), view.placementX().grows});
        } else if (key == "growX") {
            view.setPlacementX({view.placementX().align, flag(node, value)});
        } else if (key == "alignY") {
            view.setPlacementY({look<Align>(node, "alignment", value), view.placementY().grows});
        } else if (key == "growY") {
            view.setPlacementY({view.placementY().align, flag(node, value)});
        } else if (auto* stack = dynamic_cast<Stack*>(&view)) {
            applyStack(node, *stack, key, value);
        } else if (auto* label = dynamic_cast<Label*>(&view)) {
            applyLabel(node, *label, key, value);
        } else if (auto* entry = dynamic_cast<Entry*>(&view); entry && key == "text") {
            entry->setText(text(node, value));
        } else if (entry && key == "placeholder") {
            entry->setPlaceholder(text(node, value));
        } else if (entry && key == "enabled") {
            entry->setEnabled(flag(node, value));
        } else if (entry && key == "textLimit") {
            // The whole value must be a decimal count. "12abc" stops early and fails; a minus sign
            // or a value too large for size_t also fails.
            std::size_t limit = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), limit);
            if (ec != std::errc{} || end != value.data() + value.size()) {
                fail(node, "textLimit must be a count of characters");
            }
            entry->setTextLimit(limit);
        } else if (auto* button = dynamic_cast<Button*>(&view); button && key == "text") {
            button->setText(text(node, value));
        } else if (button && key == "enabled") {
            button->setEnabled(flag(node, value));
        } else if (button && key == "destroys") {
            button->setDestroys(flag(node, value));
        } else if (button && key == "onTap") {
            // The handler must already be in the map when the markup is loaded; the name is not
            // looked up again later.
            auto found = handlers.find(value);
            if (found == handlers.end()) {
                fail(node, fmt::format("no handler named '{}'", value));
            }
            button->tapped.connect(found->second);
        } else if (auto* picker = dynamic_cast<Picker*>(&view); picker && key == "title") {
            picker->setTitle(text(node, value));
        } else if (picker && key == "inline") {
            picker->setDrawnInline(flag(node, value));
        } else if (picker && key == "countText") {
            // setCountFormat formats the text once to check it. Its std::invalid_argument is
            // turned into a markup error that names the element.
            try {
                picker->setCountFormat(text(node, value));
            } catch (const std::invalid_argument& e) {
                fail(node, e.what());
            }
        } else if (auto* list = dynamic_cast<RowList*>(&view); list && key == "emptyText") {
            list->setEmptyText(text(node, value));
        } else if (auto* image = dynamic_cast<Image*>(&view); image && key == "source") {
            // The source is taken as written and not passed through text(), so a leading '@' has
            // no special meaning here.
            image->setSource(std::string(value));
        } else if (auto* busy = dynamic_cast<BusyIndicator*>(&view); busy && key == "busy") {
            busy->setBusy(flag(node, value));
        } else {
            // Reached by any key the view's kind does not take, e.g. "busy" on a Button.
            fail(node, fmt::format("unknown attribute '{}'", key));
        }
    }

    void applyStack(const pugi::xml_node& node, Stack& stack, std::string_view key,
                    std::string_view value) {
        if (key == "axis") {
            stack.setAxis(look<Axis>(node, "axis", value));
        } else if (key == "spacing") {
            double spacing = 0;
            // The whole value must parse as a number, and a value below zero is rejected too.
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), spacing);
            if (ec != std::errc{} || end != value.data() + value.size() || spacing < 0) {
                fail(node, "spacing must be a number");
            }
            stack.setSpacing(spacing);
        } else if (key == "role") {
            stack.setRole(look<StackRole>(node, "stack role", value));
        } else {
            fail(node, fmt::format("unknown attribute '{}' = '{}'", key, value));
        }
    }

    void applyLabel(const pugi::xml_node& node, Label& label, std::string_view key,
                    std::string_view value) {
        if (key == "text") {
            label.setText(text(node, value));
        } else if (key == "textColor") {
            label.setTextColor(color(node, value));
        } else if (key == "textSize") {
            // textSize, bold and italic each copy the label's current style and change one field.
            // Fields set by earlier attributes are kept.
            auto style = label.textStyle();
            style.size = look<TextSize>(node, "text size", value);
            label.setTextStyle(style);
        } else if (key == "bold") {
            auto style = label.textStyle();
            style.bold = flag(node, value);
            label.setTextStyle(style);
        } else if (key == "italic") {
            auto style = label.textStyle();
            style.italic = flag(node, value);
            label.setTextStyle(style);
        } else if (key == "textAlign") {
            label.setTextAlign(look<TextAlign>(node, "text alignment", value));
        } else if (key == "role") {
            label.setRole(look<TextRole>(node, "text role", value));
        } else {
            fail(node, fmt::format("unknown attribute '{}' = '{}'", key, value));
        }
    }
};

} // namespace

// Replaces the process-wide lookup. Only later loads and namedText calls see the new one.
void setNamedTexts(NamedTexts texts) {
    namedTexts() = std::move(texts);
}

std::optional<std::string> namedText(std::string_view name) {
    return namedTexts() ? namedTexts()(name) : std::nullopt;
}

std::unique_ptr<View> loadViewTree(std::string_view markup, Page& page,
                                   const MarkupHandlers& handlers) {
    pugi::xml_document document;
    // load_buffer takes a pointer and a size, so the string_view needs no terminating null.
    auto parsed = document.load_buffer(markup.data(), markup.size());
    if (!parsed) {
        throw std::runtime_error(std::string("markup is not well-formed XML: ") +
                                 parsed.description());
    }
    auto root = document.document_element();
    if (std::string_view(root.name()) != "Page") {
        fail(root, "the root element must be <Page>");
    }
    // Page takes only a title. It is set before the content is built, so a later failure still
    // leaves the page with its new title.
    for (auto attribute : root.attributes()) {
        if (std::string_view(attribute.name()) == "title") {
            page.setTitle(text(root, attribute.value()));
        } else {
            fail(root, fmt::format("unknown attribute '{}'", attribute.name()));
        }
    }
    std::unique_ptr<View> content;
    // At most one element child is allowed. With none, the returned pointer is empty.
    for (auto child : root.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (content) {
            fail(root, "a page holds one content view");
        }
        content = Builder{handlers}.build(child);
    }
    return content;
}

} // namespace toolkit
