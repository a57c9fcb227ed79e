#include "State.hpp"

#include <toolkit/Alerts.hpp>
#include <toolkit/Application.hpp>
#include <toolkit/Views.hpp>

namespace display::detail {
namespace {
using nlohmann::json;
using namespace toolkit;

std::string_view alignName(Align align) {
    switch (align) {
    case Align::Start:
        return "start";
    case Align::Center:
        return "center";
    case Align::End:
        return "end";
    case Align::Fill:
        break;
    }
    return "fill";
}

std::string_view textAlignName(TextAlign align) {
    switch (align) {
    case TextAlign::Center:
        return "center";
    case TextAlign::End:
        return "end";
    case TextAlign::Start:
        break;
    }
    return "start";
}

std::string_view sizeName(TextSize size) {
    switch (size) {
    case TextSize::Tiny:
        return "tiny";
    case TextSize::Small:
        return "small";
    case TextSize::Medium:
        return "medium";
    case TextSize::Large:
        return "large";
    case TextSize::Normal:
        break;
    }
    return "normal";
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

json placement(Placement placement) {
    return {{"align", alignName(placement.align)}, {"grow", placement.grows}};
}

json text(const Text& value) {
    return value ? json(*value) : json(nullptr);
}

void addKindState(const View& view, json& node) {
    if (auto* page = dynamic_cast<const Page*>(&view)) {
        node["title"] = page->title();
    } else if (auto* stack = dynamic_cast<const Stack*>(&view)) {
        node["axis"] = stack->axis() == Axis::Horizontal ? "horizontal" : "vertical";
        node["spacing"] = stack->spacing();
    } else if (auto* label = dynamic_cast<const Label*>(&view)) {
        const auto style = label->textStyle();
        node["text"] = label->text();
        node["color"] =
            label->textColor() == Color::Inherit ? json(nullptr) : json(label->textColor().hex());
        node["size"] = sizeName(style.size);
        node["bold"] = style.bold;
        node["italic"] = style.italic;
        node["textAlign"] = textAlignName(label->textAlign());
    } else if (auto* entry = dynamic_cast<const Entry*>(&view)) {
        node["text"] = entry->text();
        node["placeholder"] = entry->placeholder();
        node["enabled"] = entry->enabled();
        node["focused"] = entry->isFocused();
    } else if (auto* button = dynamic_cast<const Button*>(&view)) {
        node["text"] = button->text();
        node["enabled"] = button->enabled();
    } else if (auto* picker = dynamic_cast<const Picker*>(&view)) {
        json items = json::array();
        for (const auto& item : picker->items()) {
            items.push_back(text(item));
        }
        node["title"] = picker->title();
        node["items"] = std::move(items);
        node["selected"] = picker->selectedIndex();
        node["enabled"] = picker->enabled();
        node["focused"] = picker->isFocused();
    } else if (auto* image = dynamic_cast<const Image*>(&view)) {
        node["source"] = image->source();
    } else if (auto* busy = dynamic_cast<const BusyIndicator*>(&view)) {
        node["busy"] = busy->busy();
    } else if (auto* list = dynamic_cast<const RowList*>(&view)) {
        node["selected"] = list->selectedIndex();
    }
}

json viewState(const View& view) {
    json node = {{"id", view.id()}, {"kind", kindName(view.kind())}};
    if (!view.name().empty()) {
        node["name"] = view.name();
    }
    node["x"] = placement(view.placementX());
    node["y"] = placement(view.placementY());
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
        state["depth"] = window->modalStack().pages().size();
    }
    if (const AlertRequest* alert = AlertCenter::current()) {
        state["alert"] = alertState(*alert);
    }
    return state;
}

} // namespace display::detail
