#include "Actions.hpp"

#include <toolkit/Alerts.hpp>
#include <toolkit/Application.hpp>
#include <toolkit/Views.hpp>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

namespace display::detail {
namespace {
using nlohmann::json;
using namespace toolkit;

std::optional<std::int64_t> integerField(const json& message, const char* key) {
    auto found = message.find(key);
    if (found == message.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    if (found->is_number_unsigned()) {
        auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    return found->get<std::int64_t>();
}

// A count or an index: in range of int, never negative.
std::optional<int> countField(const json& message, const char* key) {
    auto value = integerField(message, key);
    if (!value || *value < 0 || *value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<int> indexField(const json& message) {
    return countField(message, "index");
}

// The longest typed text an open picker looks for.
constexpr std::size_t MaxSoughtBytes = 64;

bool answerAlert(const json& message) {
    const AlertRequest* alert = AlertCenter::current();
    auto alertId = integerField(message, "alert");
    auto index = indexField(message);
    // The id keeps a late answer from a second page off the alert queued after this one.
    if (!alert || !alertId || !index || static_cast<std::uint64_t>(*alertId) != alert->id) {
        return false;
    }
    return AlertCenter::answer(static_cast<std::size_t>(*index));
}

// A view of the top page by its id.
View* viewOnTop(const json& message) {
    const Window* window = Window::key();
    Page* page = window ? window->topPage() : nullptr;
    auto id = integerField(message, "view");
    if (!page || !id || *id <= 0) {
        return nullptr;
    }
    return page->findById(static_cast<std::uint64_t>(*id));
}

View* touchedView(const json& message) {
    // The alert covers the page: nothing under it can be touched.
    return AlertCenter::current() ? nullptr : viewOnTop(message);
}

// The rows a page shows of a list. The list makes their views; other pages follow. This is what the
// screen shows, not a touch: it is taken under an alert too (a page that joined, a resized page).
bool showRows(const json& message) {
    View* view = viewOnTop(message);
    auto top = countField(message, "top");
    auto count = countField(message, "count");
    if (!view || !top || !count) {
        return false;
    }
    // A picker drawn as a list shows its items as a list shows its rows.
    if (auto* picker = dynamic_cast<Picker*>(view)) {
        if (!picker->drawnAsList() || *count > Picker::MaxSeenItems) {
            return false;
        }
        picker->showItems(*top, *count);
        return true;
    }
    auto* list = dynamic_cast<RowList*>(view);
    if (!list || *count > RowList::MaxSeenRows) {
        return false;
    }
    list->showRows(*top, *count);
    return true;
}

// Typing in an open picker drawn as a list: the first item from `from` on that starts with the
// typed text is shown.
bool seekItem(const json& message) {
    auto* picker = dynamic_cast<Picker*>(touchedView(message));
    auto from = countField(message, "from");
    auto text = message.find("text");
    if (!picker || !picker->drawnAsList() || !picker->enabled() || !from || text == message.end() ||
        !text->is_string() || text->get_ref<const std::string&>().empty() ||
        text->get_ref<const std::string&>().size() > MaxSoughtBytes) {
        return false;
    }
    picker->seek(text->get_ref<const std::string&>(), *from);
    return true;
}

bool applyToView(const std::string& type, const json& message, View& view) {
    if (type == "tap") {
        auto* button = dynamic_cast<Button*>(&view);
        return button && button->tap();
    }
    if (type == "choose") {
        auto* picker = dynamic_cast<Picker*>(&view);
        auto index = indexField(message);
        return picker && index && picker->choose(*index);
    }
    if (type == "select") {
        auto* list = dynamic_cast<RowList*>(&view);
        auto index = indexField(message);
        return list && index && list->selectRow(*index);
    }
    auto* entry = dynamic_cast<Entry*>(&view);
    if (!entry) {
        return false;
    }
    if (type == "focus") {
        return entry->focus();
    }
    if (type == "unfocus") {
        if (!entry->isFocused()) {
            return false;
        }
        entry->unfocus();
        return true;
    }
    if (type == "text") {
        auto text = message.find("text");
        if (text == message.end() || !text->is_string() || !entry->enabled()) {
            return false;
        }
        // A person types only into the field that has the focus.
        if (!entry->isFocused() && !entry->focus()) {
            return false;
        }
        entry->typeText(text->get<std::string>());
        return true;
    }
    return false;
}

} // namespace

bool applyAction(const json& message) {
    if (!message.is_object()) {
        return false;
    }
    auto type = message.find("type");
    if (type == message.end() || !type->is_string()) {
        return false;
    }
    const auto& kind = type->get_ref<const std::string&>();
    if (kind == "answer") {
        return answerAlert(message);
    }
    if (kind == "rows") {
        return showRows(message);
    }
    if (kind == "seek") {
        return seekItem(message);
    }
    View* view = touchedView(message);
    return view && applyToView(kind, message, *view);
}

} // namespace display::detail
