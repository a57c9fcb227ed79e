#include "State.hpp"

#include <core/DeviceLanguage.hpp>
#include <toolkit/Alerts.hpp>
#include <toolkit/Application.hpp>
#include <toolkit/LookNames.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace display::detail {
namespace {
using namespace toolkit;

constexpr unsigned Everything = ~0u;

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

bool has(unsigned what, Change change) {
    return (what & static_cast<unsigned>(change)) != 0;
}

// Members in the order they were set: the page has always been sent them so.
using Json = nlohmann::ordered_json;

Json placement(Placement placement) {
    return {{"align", nameOf(placement.align)}, {"grow", placement.grows}};
}

Json wholeView(const View& view);

Json text(core::Text text) {
    return text ? Json(std::move(*text)) : Json(nullptr);
}

// A whole number goes as an integer ("8", not "8.0"); one that is not finite goes as null.
Json number(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

// The picker's items from `from` on; the page keeps those before.
void writeItems(Json& out, const Picker& picker, std::size_t from) {
    const auto count = picker.itemCount();
    from = std::min(from, count);
    out["itemsFrom"] = static_cast<std::uint64_t>(from);
    auto& items = out["items"] = Json::array();
    for (auto at = from; at < count; ++at) {
        items.push_back(text(picker.itemAt(at)));
    }
}

// A picker drawn as a list: how many items it has and the texts of those around the shown ones,
// never all of them; the item a person's typing found.
void writeShownItems(Json& out, const Picker& picker) {
    out["count"] = static_cast<std::uint64_t>(picker.itemCount());
    out["top"] = picker.topItem();
    out["sought"] = picker.soughtItem();
    out["shownFrom"] = picker.shownFirst();
    auto& shown = out["shown"] = Json::array();
    for (int at = picker.shownFirst(); at < picker.shownEnd(); ++at) {
        shown.push_back(text(picker.itemAt(static_cast<std::size_t>(at))));
    }
}

// The list's rows: a row made in this turn whole, a row that moved to another item by its index
// alone (its views tell their own changes); `whole` writes every row whole.
void writeRows(Json& out, const RowList& list, bool whole) {
    out["top"] = list.topRow();
    out["first"] = list.firstRow();
    out["made"] = static_cast<std::uint64_t>(list.rows().size());
    auto& rows = out[whole ? "children" : "rows"] = Json::array();
    for (const auto& row : list.rows()) {
        if (whole || row->isNew()) {
            rows.push_back(wholeView(*row));
        } else if (row->hasMoved()) {
            rows.push_back(Json{{"id", row->id()}, {"index", row->index()}});
        }
    }
}

// The members of `view` that `what` names; a whole view names everything, and leaves out the
// members of its look that are as a new view has them (the page takes them as such).
void writeAspects(Json& out, const View& view, unsigned what) {
    const bool whole = what == Everything;
    if (has(what, Change::Look)) {
        if (!whole || !view.name().empty()) {
            out["name"] = view.name();
        }
        if (!whole || view.placementX() != Placement{}) {
            out["x"] = placement(view.placementX());
        }
        if (!whole || view.placementY() != Placement{}) {
            out["y"] = placement(view.placementY());
        }
    }
    switch (view.kind()) {
    case ViewKind::Page: {
        const auto& page = static_cast<const Page&>(view);
        if (has(what, Change::Look)) {
            out["title"] = page.title();
        }
        break;
    }
    case ViewKind::Stack: {
        const auto& stack = static_cast<const Stack&>(view);
        if (has(what, Change::Look)) {
            out["axis"] = nameOf(stack.axis());
            out["spacing"] = number(stack.spacing());
            if (!whole || stack.role() != StackRole::Plain) {
                out["role"] = nameOf(stack.role());
            }
        }
        break;
    }
    case ViewKind::Label: {
        const auto& label = static_cast<const Label&>(view);
        if (has(what, Change::Text)) {
            out["text"] = label.text();
        }
        if (has(what, Change::Look)) {
            const auto style = label.textStyle();
            if (!whole || label.textColor() != Color::Inherit) {
                if (label.textColor() == Color::Inherit) {
                    out["color"] = nullptr;
                } else if (label.textColor().name != ColorName::None) {
                    // The page draws a named colour in the device's appearance.
                    out["color"] = nameOf(label.textColor().name);
                } else {
                    out["color"] = label.textColor().hex();
                }
            }
            if (!whole || style != TextStyle{}) {
                out["size"] = nameOf(style.size);
                out["bold"] = style.bold;
                out["italic"] = style.italic;
            }
            if (!whole || label.textAlign() != TextAlign::Start) {
                out["textAlign"] = nameOf(label.textAlign());
            }
            if (!whole || label.role() != TextRole::Plain) {
                out["role"] = nameOf(label.role());
            }
        }
        break;
    }
    case ViewKind::Entry: {
        const auto& entry = static_cast<const Entry&>(view);
        if (has(what, Change::Text)) {
            out["text"] = entry.text();
        }
        if (has(what, Change::Look)) {
            out["placeholder"] = entry.placeholder();
            if (!whole || entry.textLimit() != 0) {
                out["limit"] = entry.textLimit();
            }
        }
        if (has(what, Change::Enabled)) {
            out["enabled"] = entry.enabled();
        }
        if (has(what, Change::Focus)) {
            out["focused"] = entry.isFocused();
        }
        break;
    }
    case ViewKind::Button: {
        const auto& button = static_cast<const Button&>(view);
        if (has(what, Change::Text)) {
            out["text"] = button.text();
        }
        if (has(what, Change::Look) && (!whole || button.destroys())) {
            out["destroys"] = button.destroys();
        }
        if (has(what, Change::Enabled)) {
            out["enabled"] = button.enabled();
        }
        break;
    }
    case ViewKind::Picker: {
        const auto& picker = static_cast<const Picker&>(view);
        // While it holds items and has no choice the closed picker says how many.
        if (has(what, Change::Look) || has(what, Change::Items) || has(what, Change::Selection)) {
            out["title"] = picker.shownTitle();
        }
        const bool asList = picker.drawnAsList();
        if (has(what, Change::Items)) {
            out["asList"] = asList;
        }
        if (asList && (has(what, Change::Items) || has(what, Change::Rows))) {
            writeShownItems(out, picker);
        } else if (has(what, Change::Items)) {
            writeItems(out, picker, whole ? 0 : picker.itemsChangedFrom());
        }
        if (has(what, Change::Selection)) {
            out["selected"] = picker.selectedIndex();
        }
        // The choice shows in the closed picker, though its item may be far from those shown.
        if (asList && (has(what, Change::Selection) || has(what, Change::Items))) {
            out["chosen"] = text(picker.selectedItem());
        }
        if (has(what, Change::Enabled)) {
            out["enabled"] = picker.enabled();
        }
        if (has(what, Change::Focus)) {
            out["focused"] = picker.isFocused();
        }
        break;
    }
    case ViewKind::Image: {
        if (has(what, Change::Look)) {
            const auto& image = static_cast<const Image&>(view);
            out["source"] = image.source();
            out["description"] = image.description();
        }
        break;
    }
    case ViewKind::BusyIndicator: {
        if (has(what, Change::Busy)) {
            out["busy"] = static_cast<const BusyIndicator&>(view).busy();
        }
        break;
    }
    case ViewKind::RowList: {
        const auto& list = static_cast<const RowList&>(view);
        if (has(what, Change::Items)) {
            out["count"] = static_cast<std::uint64_t>(list.items().size());
        }
        if (has(what, Change::Selection)) {
            out["selected"] = list.selectedIndex();
        }
        if (has(what, Change::Rows)) {
            writeRows(out, list, whole);
        }
        break;
    }
    case ViewKind::RowView: {
        if (whole) {
            out["index"] = static_cast<const RowView&>(view).index();
        }
        break;
    }
    }
}

Json wholeView(const View& view) {
    Json out = {{"id", view.id()}, {"kind", kindName(view.kind())}};
    writeAspects(out, view, Everything);
    // A list's children are its rows, written above; a view without any has none written.
    const auto children = view.kind() == ViewKind::RowList ? std::vector<View*>{} : view.children();
    if (!children.empty()) {
        auto& written = out["children"] = Json::array();
        for (const View* child : children) {
            if (child) {
                written.push_back(wholeView(*child));
            }
        }
    }
    return out;
}

Json alertShown() {
    const AlertRequest* alert = AlertCenter::current();
    if (!alert) {
        return nullptr;
    }
    Json buttons = Json::array();
    for (const auto& button : alert->buttons) {
        Json written = {{"text", button.text}, {"role", roleName(button.role)}};
        if (button.destroys) {
            written["destroys"] = true;
        }
        buttons.push_back(std::move(written));
    }
    return {{"id", alert->id},
            {"title", alert->title},
            {"message", alert->message},
            {"buttons", std::move(buttons)}};
}

const Page* topPage(std::size_t& depth) {
    depth = 0;
    const Window* window = Window::key();
    if (!window) {
        return nullptr;
    }
    depth = window->modalStack().pages().size();
    return window->topPage();
}

// Views whose changes go with another's: the descendants of a view written whole (its content was
// set), and rows made in this turn with all they hold, which their list's rows carry.
struct Covered {
    std::unordered_set<const View*> whole;
    std::unordered_set<const View*> newRows;

    explicit Covered(const ChangeBatch& batch) {
        for (const auto& change : batch.views) {
            if (change.has(Change::Content)) {
                whole.insert(change.view);
            }
            if (change.has(Change::Rows) && change.view->kind() == ViewKind::RowList) {
                for (const auto& row : static_cast<const RowList*>(change.view)->rows()) {
                    if (row->isNew()) {
                        newRows.insert(row.get());
                    }
                }
            }
        }
    }

    // Whether `view` is on `page` and its change is told by itself.
    bool toldOnItsOwn(const View& view, const Page& page) const {
        if (newRows.contains(&view)) {
            return false;
        }
        const View* at = &view;
        while (const View* parent = at->parent()) {
            if (whole.contains(parent) || newRows.contains(parent)) {
                return false;
            }
            at = parent;
        }
        return at == &page;
    }
};

// The device's settings as members of a message.
void writeSettings(Json& out, const DeviceSettings& settings) {
    out["textSize"] = settings.textSize;
    out["appearance"] = settings.appearance;
}

// Each byte that is not part of well-formed UTF-8 becomes its own U+FFFD, as the page has always
// been sent (the library's replacement folds a cut-off sequence into one).
constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is none
// (a stray continuation byte, a cut-off sequence, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const auto continuation = [&](std::size_t at) {
        return at < text.size() && (byte(at) & 0xC0) == 0x80;
    };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    for (std::size_t at = 1; at < length; ++at) {
        if (!continuation(at)) {
            return 0;
        }
    }
    const unsigned char second = length > 2 ? byte(1) : 0x80;
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return 0; // overlong, a surrogate half, or beyond U+10FFFF
    }
    return length;
}

void replaceBadBytes(Json& json) {
    if (json.is_structured()) {
        for (auto& member : json) {
            replaceBadBytes(member);
        }
        return;
    }
    if (!json.is_string()) {
        return;
    }
    const auto& text = json.get_ref<const std::string&>();
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const auto length = sequenceLength(std::string_view(text).substr(at))) {
            valid.append(text, at, length);
            at += length;
        } else {
            valid += Replacement;
            ++at;
        }
    }
    json = std::move(valid);
}

// The message as text; its texts are sent as valid UTF-8 whatever they hold.
std::string textOf(Json& message) {
    try {
        return message.dump();
    } catch (const Json::type_error&) {
        replaceBadBytes(message);
        return message.dump();
    }
}

} // namespace

bool isTextSize(std::string_view size) {
    static constexpr std::array<std::string_view, 12> Sizes{
        "xs", "s", "m", "l", "xl", "xxl", "xxxl", "ax1", "ax2", "ax3", "ax4", "ax5"};
    return std::find(Sizes.begin(), Sizes.end(), size) != Sizes.end();
}

bool isAppearance(std::string_view appearance) {
    return appearance == "system" || appearance == "light" || appearance == "dark";
}

bool isOfferedLanguage(std::string_view tag) {
    static constexpr std::array<std::string_view, 5> Languages{"en", "de", "fr", "es", "ar"};
    return std::find(Languages.begin(), Languages.end(), tag) != Languages.end();
}

std::string deviceLanguageTag() {
    const auto locale = core::deviceLocale();
    std::string tag;
    for (char c : locale) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            break;
        }
        tag += static_cast<char>(c | 0x20);
    }
    const bool named =
        (tag.size() == 2 || tag.size() == 3) &&
        (tag.size() == locale.size() ||
         std::string_view("_-.@").find(locale[tag.size()]) != std::string_view::npos);
    return named ? tag : "en";
}

std::string snapshotText(bool foreground, const DeviceSettings& settings,
                         std::string_view language) {
    std::size_t depth = 0;
    const Page* page = topPage(depth);
    Json message = {{"page", page ? wholeView(*page) : Json(nullptr)},
                    {"depth", static_cast<std::uint64_t>(depth)},
                    {"alert", alertShown()},
                    {"foreground", foreground}};
    writeSettings(message, settings);
    message["language"] = language;
    return textOf(message);
}

std::string WindowChanges::foregroundOnly(bool foreground) {
    return foreground ? R"({"foreground":true})" : R"({"foreground":false})";
}

std::string WindowChanges::settingsOnly(const DeviceSettings& settings) {
    Json message = Json::object();
    writeSettings(message, settings);
    return textOf(message);
}

std::string WindowChanges::languageOnly(std::string_view language) {
    Json message = {{"language", language}};
    return textOf(message);
}

std::string WindowChanges::write(const ChangeBatch& batch, bool foreground) {
    Json message = {{"foreground", foreground}};
    std::size_t depth = 0;
    const Page* page = topPage(depth);
    const std::uint64_t pageId = page ? page->id() : 0;
    const bool newPage = pageId != page_ || depth != depth_;
    if (newPage) {
        page_ = pageId;
        depth_ = depth;
        message["depth"] = static_cast<std::uint64_t>(depth);
        message["page"] = page ? wholeView(*page) : Json(nullptr);
    }
    if (batch.alert) {
        message["alert"] = alertShown();
    }
    if (!newPage && page && !batch.views.empty()) {
        const Covered covered(batch);
        Json views = Json::array();
        for (const auto& change : batch.views) {
            const View& view = *change.view;
            if (!covered.toldOnItsOwn(view, *page)) {
                continue;
            }
            if (covered.whole.contains(&view)) {
                views.push_back(wholeView(view));
                continue;
            }
            Json changed = {{"id", view.id()}};
            writeAspects(changed, view, change.what);
            views.push_back(std::move(changed));
        }
        if (!views.empty()) {
            message["views"] = std::move(views);
        }
    }
    return textOf(message);
}

} // namespace display::detail
