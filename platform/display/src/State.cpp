#include "State.hpp"

#include <toolkit/Alerts.hpp>
#include <toolkit/Application.hpp>
#include <toolkit/Views.hpp>

namespace display::detail {
namespace {
using nlohmann::json;
using namespace toolkit;

std::string_view alignmentName(LayoutAlignment alignment) {
    switch (alignment) {
    case LayoutAlignment::Start:
        return "start";
    case LayoutAlignment::Center:
        return "center";
    case LayoutAlignment::End:
        return "end";
    case LayoutAlignment::Fill:
        break;
    }
    return "fill";
}

std::string_view textAlignmentName(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::Center:
        return "center";
    case TextAlignment::End:
        return "end";
    case TextAlignment::Start:
        break;
    }
    return "start";
}

std::string_view sizeName(NamedSize size) {
    switch (size) {
    case NamedSize::Micro:
        return "micro";
    case NamedSize::Small:
        return "small";
    case NamedSize::Medium:
        return "medium";
    case NamedSize::Large:
        return "large";
    case NamedSize::Default:
        break;
    }
    return "default";
}

std::string_view roleName(AlertButtonRole role) {
    switch (role) {
    case AlertButtonRole::Cancel:
        return "cancel";
    case AlertButtonRole::Accept:
        return "accept";
    case AlertButtonRole::Dismiss:
        break;
    }
    return "dismiss";
}

json layout(LayoutOptions options) {
    return {{"align", alignmentName(options.alignment)}, {"expand", options.expands}};
}

json text(const Text& value) {
    return value ? json(*value) : json(nullptr);
}

void addKindState(const View& view, json& node) {
    if (auto* page = dynamic_cast<const Page*>(&view)) {
        node["title"] = page->title();
    } else if (auto* stack = dynamic_cast<const StackLayout*>(&view)) {
        node["orientation"] =
            stack->orientation() == StackOrientation::Horizontal ? "horizontal" : "vertical";
        node["spacing"] = stack->spacing();
    } else if (auto* label = dynamic_cast<const Label*>(&view)) {
        const auto font = label->font();
        const auto attributes = static_cast<int>(font.attributes);
        node["text"] = label->text();
        node["color"] =
            label->textColor() == Color::Default ? json(nullptr) : json(label->textColor().hex());
        node["size"] = sizeName(font.size);
        node["bold"] = (attributes & static_cast<int>(FontAttributes::Bold)) != 0;
        node["italic"] = (attributes & static_cast<int>(FontAttributes::Italic)) != 0;
        node["textAlign"] = textAlignmentName(label->horizontalTextAlignment());
    } else if (auto* entry = dynamic_cast<const Entry*>(&view)) {
        node["text"] = entry->text();
        node["placeholder"] = entry->placeholder();
        node["enabled"] = entry->isEnabled();
        node["focused"] = entry->isFocused();
    } else if (auto* button = dynamic_cast<const Button*>(&view)) {
        node["text"] = button->text();
        node["enabled"] = button->isEnabled();
    } else if (auto* picker = dynamic_cast<const Picker*>(&view)) {
        json items = json::array();
        for (const auto& item : picker->items()) {
            items.push_back(text(item));
        }
        node["title"] = picker->title();
        node["items"] = std::move(items);
        node["selected"] = picker->selectedIndex();
        node["enabled"] = picker->isEnabled();
        node["focused"] = picker->isFocused();
    } else if (auto* image = dynamic_cast<const Image*>(&view)) {
        node["source"] = image->source();
    } else if (auto* busy = dynamic_cast<const ActivityIndicator*>(&view)) {
        node["running"] = busy->isRunning();
    } else if (auto* list = dynamic_cast<const ListView*>(&view)) {
        node["selected"] = list->selectedIndex();
    }
}

json viewState(const View& view) {
    json node = {{"id", view.id()}, {"kind", kindName(view.kind())}};
    if (!view.name().empty()) {
        node["name"] = view.name();
    }
    node["h"] = layout(view.horizontalOptions());
    node["v"] = layout(view.verticalOptions());
    addKindState(view, node);
    json children = json::array();
    for (const View* child : view.children()) {
        if (child) {
            children.push_back(viewState(*child));
        }
    }
    node["children"] = std::move(children);
    return node;
}

json alertState(const AlertRequest& alert) {
    json buttons = json::array();
    for (const auto& button : alert.buttons) {
        buttons.push_back({{"text", button.text}, {"role", roleName(button.role)}});
    }
    return {{"id", alert.id},
            {"title", alert.title},
            {"message", alert.message},
            {"buttons", std::move(buttons)}};
}

} // namespace

json windowState() {
    json state = {{"page", nullptr}, {"depth", 0}, {"alert", nullptr}};
    if (const Window* window = Window::key()) {
        if (const Page* page = window->topPage()) {
            state["page"] = viewState(*page);
        }
        state["depth"] = window->navigation().modalStack().size();
    }
    if (const AlertRequest* alert = AlertCenter::current()) {
        state["alert"] = alertState(*alert);
    }
    return state;
}

} // namespace display::detail
