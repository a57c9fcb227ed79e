/*
 * Writes the JSON that pages draw the window from. snapshotText writes everything: the top page,
 * modal depth, alert, foreground, settings and language. WindowChanges::write turns one change
 * batch into a delta. It remembers the page id, depth and language it last wrote, so each delta is
 * relative to the previous call. Covered prunes changed views already carried inside another view
 * that is written whole, so each change is told once.
 */
#include "State.hpp"

#include "JsonWriter.hpp"
#include "ViewWriting.hpp"

#include <toolkit/Alerts.hpp>
#include <toolkit/Application.hpp>
#include <toolkit/LookNames.hpp>

#include <algorithm>
#include <array>
#include <unordered_set>

namespace display::detail {
namespace {
using namespace toolkit;

// Dismiss, and any value outside the enum, is written as "dismiss".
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

// With no alert the member is null, so a snapshot always carries it, and a change message clears a
// dismissed alert. Buttons keep their order, and "destroys" appears only when true.
void writeAlert(JsonWriter& w) {
    const AlertRequest* alert = AlertCenter::current();
    if (!alert) {
        w.null();
        return;
    }
    w.beginObject();
    w.key("id").value(alert->id);
    w.key("title").value(alert->title);
    w.key("message").value(alert->message);
    w.key("buttons").beginArray();
    for (const auto& button : alert->buttons) {
        w.beginObject();
        w.key("text").value(button.text);
        w.key("role").value(roleName(button.role));
        if (button.destroys) {
            w.key("destroys").value(true);
        }
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

const Page* topPage(std::size_t& depth) {
    // Zero first, so that with no key window the caller still gets depth 0 and no page.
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

    // The static_cast is guarded by the kind check. Only rows flagged new are recorded, because
    // rows already on the page are told by their own changes.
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
        // Walks from the view up to its root. The view is dropped if it is itself a new row or if
        // any ancestor is written whole or is a new row. It is kept only when the root is `page`,
        // so views off the top page are skipped. For example, a label inside a new row R reaches R
        // and is dropped, while a view whose own content changed under an untouched parent is kept
        // and written whole.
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
void writeSettings(JsonWriter& w, const DeviceSettings& settings) {
    w.key("textSize").value(settings.textSize);
    w.key("appearance").value(settings.appearance);
}

// The language pages draw the window in, its direction, and the page's own texts inside the
// device (what a screen reader hears of a busy indicator, an empty picker, the banner) in it.
void writeLanguage(JsonWriter& w, const core::ShownLanguage& language) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> PageTexts{{
        {"loading", "DeviceLoadingText"},
        {"done", "DeviceDoneText"},
        {"choose", "DeviceChooseText"},
        {"connecting", "DeviceConnectingText"},
        {"reconnecting", "DeviceReconnectingText"},
        {"tooManyPages", "DeviceTooManyPagesText"},
        {"tryAgain", "DeviceTryAgainText"},
    }};
    w.key("language").value(language.language);
    w.key("direction").value(language.direction());
    w.key("texts").beginObject();
    // A text the device has no name for is left out rather than written as null.
    for (const auto& [key, name] : PageTexts) {
        if (auto text = toolkit::namedText(name)) {
            w.key(key).value(*text);
        }
    }
    w.endObject();
}

} // namespace

std::string snapshotText(bool foreground, const DeviceSettings& settings,
                         const core::ShownLanguage& language) {
    std::string out;
    JsonWriter w(out);
    std::size_t depth = 0;
    const Page* page = topPage(depth);
    w.beginObject();
    w.key("page");
    // Null when there is no key window or top page, so the page always has the member.
    if (page) {
        writeView(w, *page);
    } else {
        w.null();
    }
    w.key("depth").value(static_cast<std::uint64_t>(depth));
    w.key("alert");
    writeAlert(w);
    w.key("foreground").value(foreground);
    writeSettings(w, settings);
    writeLanguage(w, language);
    w.endObject();
    return out;
}

std::string WindowChanges::foregroundOnly(bool foreground) {
    return foreground ? R"({"foreground":true})" : R"({"foreground":false})";
}

std::string WindowChanges::settingsOnly(const DeviceSettings& settings) {
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    writeSettings(w, settings);
    w.endObject();
    return out;
}

std::string WindowChanges::languageOnly(const core::ShownLanguage& language) {
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    writeLanguage(w, language);
    w.endObject();
    return out;
}

std::string WindowChanges::write(const ChangeBatch& batch, bool foreground) {
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    w.key("foreground").value(foreground);
    // The application shows another language: it started again in it, and this is its first
    // drawing.
    if (auto shown = core::shownLanguage(); shown != language_) {
        writeLanguage(w, shown);
        language_ = std::move(shown);
    }
    std::size_t depth = 0;
    const Page* page = topPage(depth);
    // No page counts as id 0. A pushed modal changes the depth from 0 to 1, so the top page is
    // written whole even when its id stays the same.
    const std::uint64_t pageId = page ? page->id() : 0;
    const bool newPage = pageId != page_ || depth != depth_;
    if (newPage) {
        page_ = pageId;
        depth_ = depth;
        w.key("depth").value(static_cast<std::uint64_t>(depth));
        w.key("page");
        if (page) {
            writeView(w, *page);
        } else {
            w.null();
        }
    }
    // Written only when the batch flags the alert; writeAlert writes null once it is gone.
    if (batch.alert) {
        w.key("alert");
        writeAlert(w);
    }
    // Skipped on a new page, because the whole page was just written.
    if (!newPage && page && !batch.views.empty()) {
        const Covered covered(batch);
        bool any = false;
        for (const auto& change : batch.views) {
            const View& view = *change.view;
            if (!covered.toldOnItsOwn(view, *page)) {
                continue;
            }
            // The array is opened lazily, so no empty "views" member goes out when every change
            // was covered.
            if (!any) {
                w.key("views").beginArray();
                any = true;
            }
            // A view whose content was set goes out whole; any other sends its id with only the
            // aspects that changed.
            if (covered.whole.contains(&view)) {
                writeView(w, view);
                continue;
            }
            w.beginObject();
            w.key("id").value(view.id());
            writeAspects(w, view, change.what);
            w.endObject();
        }
        if (any) {
            w.endArray();
        }
    }
    w.endObject();
    return out;
}

} // namespace display::detail
