#include "toolkit/Page.hpp"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <charconv>
#include <stdexcept>

namespace toolkit {
namespace {

[[noreturn]] void fail(const pugi::xml_node& node, const std::string& what) {
    throw std::runtime_error("markup <" + std::string(node.name()) + ">: " + what);
}

LayoutOptions layoutOptions(const pugi::xml_node& node, std::string_view value) {
    static const std::pair<std::string_view, const LayoutOptions*> known[] = {
        {"start", &LayoutOptions::Start},
        {"center", &LayoutOptions::Center},
        {"end", &LayoutOptions::End},
        {"fill", &LayoutOptions::Fill},
        {"startAndExpand", &LayoutOptions::StartAndExpand},
        {"centerAndExpand", &LayoutOptions::CenterAndExpand},
        {"endAndExpand", &LayoutOptions::EndAndExpand},
        {"fillAndExpand", &LayoutOptions::FillAndExpand}};
    for (auto [name, options] : known) {
        if (name == value) {
            return *options;
        }
    }
    fail(node, fmt::format("unknown layout option '{}'", value));
}

bool flag(const pugi::xml_node& node, std::string_view value) {
    if (value == "true") {
        return true;
    }
    if (value == "false") {
        return false;
    }
    fail(node, fmt::format("'{}' is neither true nor false", value));
}

Color color(const pugi::xml_node& node, std::string_view value) {
    if (value.size() == 7 && value[0] == '#') {
        unsigned rgb = 0;
        auto [end, ec] = std::from_chars(value.data() + 1, value.data() + 7, rgb, 16);
        if (ec == std::errc{} && end == value.data() + 7) {
            return Color{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                         static_cast<std::uint8_t>(rgb)};
        }
    }
    fail(node, fmt::format("colour '{}' is not #rrggbb", value));
}

NamedSize namedSize(const pugi::xml_node& node, std::string_view value) {
    static const std::pair<std::string_view, NamedSize> known[] = {{"default", NamedSize::Default},
                                                                   {"micro", NamedSize::Micro},
                                                                   {"small", NamedSize::Small},
                                                                   {"medium", NamedSize::Medium},
                                                                   {"large", NamedSize::Large}};
    for (auto [name, size] : known) {
        if (name == value) {
            return size;
        }
    }
    fail(node, fmt::format("unknown font size '{}'", value));
}

struct Builder {
    Page& page;
    const MarkupHandlers& handlers;

    std::unique_ptr<View> build(const pugi::xml_node& node) {
        std::string_view kind = node.name();
        std::unique_ptr<View> view;
        if (kind == "StackLayout") {
            auto stack = std::make_unique<StackLayout>();
            for (auto child : node.children()) {
                if (child.type() == pugi::node_element) {
                    stack->add(build(child));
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
        } else if (kind == "ActivityIndicator") {
            view = std::make_unique<ActivityIndicator>();
        } else if (kind == "ListView") {
            view = std::make_unique<ListView>();
        } else {
            fail(node, "unknown view kind");
        }
        if (kind != "StackLayout") {
            for (auto child : node.children()) {
                if (child.type() == pugi::node_element) {
                    fail(node, "this view holds no child views");
                }
            }
        }
        for (auto attribute : node.attributes()) {
            apply(node, *view, attribute.name(), attribute.value());
        }
        return view;
    }

    void apply(const pugi::xml_node& node, View& view, std::string_view key,
               std::string_view value) {
        if (key == "name") {
            view.setName(std::string(value));
        } else if (key == "horizontalOptions") {
            view.setHorizontalOptions(layoutOptions(node, value));
        } else if (key == "verticalOptions") {
            view.setVerticalOptions(layoutOptions(node, value));
        } else if (auto* stack = dynamic_cast<StackLayout*>(&view)) {
            applyStack(node, *stack, key, value);
        } else if (auto* label = dynamic_cast<Label*>(&view)) {
            applyLabel(node, *label, key, value);
        } else if (auto* entry = dynamic_cast<Entry*>(&view); entry && key == "text") {
            entry->setText(std::string(value));
        } else if (entry && key == "placeholder") {
            entry->setPlaceholder(std::string(value));
        } else if (entry && key == "isEnabled") {
            entry->setEnabled(flag(node, value));
        } else if (auto* button = dynamic_cast<Button*>(&view); button && key == "text") {
            button->setText(std::string(value));
        } else if (button && key == "isEnabled") {
            button->setEnabled(flag(node, value));
        } else if (button && key == "clicked") {
            auto found = handlers.find(value);
            if (found == handlers.end()) {
                fail(node, fmt::format("no handler named '{}'", value));
            }
            button->clicked.connect(found->second);
        } else if (auto* picker = dynamic_cast<Picker*>(&view); picker && key == "title") {
            picker->setTitle(std::string(value));
        } else if (auto* image = dynamic_cast<Image*>(&view); image && key == "source") {
            image->setSource(std::string(value));
        } else if (auto* busy = dynamic_cast<ActivityIndicator*>(&view);
                   busy && key == "isRunning") {
            busy->setRunning(flag(node, value));
        } else {
            fail(node, fmt::format("unknown attribute '{}'", key));
        }
    }

    void applyStack(const pugi::xml_node& node, StackLayout& stack, std::string_view key,
                    std::string_view value) {
        if (key == "orientation" && (value == "vertical" || value == "horizontal")) {
            stack.setOrientation(value == "vertical" ? StackOrientation::Vertical
                                                     : StackOrientation::Horizontal);
        } else if (key == "spacing") {
            double spacing = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), spacing);
            if (ec != std::errc{} || end != value.data() + value.size() || spacing < 0) {
                fail(node, "spacing must be a number");
            }
            stack.setSpacing(spacing);
        } else {
            fail(node, fmt::format("unknown attribute '{}' = '{}'", key, value));
        }
    }

    void applyLabel(const pugi::xml_node& node, Label& label, std::string_view key,
                    std::string_view value) {
        if (key == "text") {
            label.setText(std::string(value));
        } else if (key == "textColor") {
            label.setTextColor(color(node, value));
        } else if (key == "fontSize") {
            label.setFont(Font{namedSize(node, value), label.font().attributes});
        } else if (key == "fontAttributes" &&
                   (value == "bold" || value == "none" || value == "italic")) {
            label.setFont(Font{label.font().size, value == "bold"     ? FontAttributes::Bold
                                                  : value == "italic" ? FontAttributes::Italic
                                                                      : FontAttributes::None});
        } else if (key == "horizontalTextAlignment" &&
                   (value == "start" || value == "center" || value == "end")) {
            label.setHorizontalTextAlignment(value == "start"    ? TextAlignment::Start
                                             : value == "center" ? TextAlignment::Center
                                                                 : TextAlignment::End);
        } else {
            fail(node, fmt::format("unknown attribute '{}' = '{}'", key, value));
        }
    }
};

} // namespace

std::unique_ptr<View> loadViewTree(std::string_view markup, Page& page,
                                   const MarkupHandlers& handlers) {
    pugi::xml_document document;
    auto parsed = document.load_buffer(markup.data(), markup.size());
    if (!parsed) {
        throw std::runtime_error(std::string("markup is not well-formed XML: ") +
                                 parsed.description());
    }
    auto root = document.document_element();
    if (std::string_view(root.name()) != "Page") {
        fail(root, "the root element must be <Page>");
    }
    for (auto attribute : root.attributes()) {
        if (std::string_view(attribute.name()) == "title") {
            page.setTitle(attribute.value());
        } else {
            fail(root, fmt::format("unknown attribute '{}'", attribute.name()));
        }
    }
    std::unique_ptr<View> content;
    for (auto child : root.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (content) {
            fail(root, "a page holds one content view");
        }
        content = Builder{page, handlers}.build(child);
    }
    return content;
}

} // namespace toolkit
