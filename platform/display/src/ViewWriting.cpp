/*
 * Writes views of the window as JSON for the device screen's pages, either whole or only the
 * members a change mask names. writeView opens an object with the id and kind, writes every member
 * through writeAspects with Everything, then recurses into the children. writeAspects chooses
 * members by view kind and by the Change bits, and in a whole write it leaves out look members
 * still at their defaults. Row lists write their rows through writeRows in place of children, and
 * pickers drawn as a list send only the item texts in sight through writeShownItems.
 */
#include "ViewWriting.hpp"

#include <toolkit/LookNames.hpp>
#include <toolkit/Page.hpp>

namespace display::detail {
namespace {
using namespace toolkit;

// Change values are bit flags and `what` is a mask of them; with Everything every bit is set, so
// has answers true for any change.
bool has(unsigned what, Change change) {
    return (what & static_cast<unsigned>(change)) != 0;
}

// A placement is written as an object holding the alignment by name and whether it grows.
void writePlacement(JsonWriter& w, std::string_view key, Placement placement) {
    w.key(key).beginObject();
    w.key("align").value(nameOf(placement.align));
    w.key("grow").value(placement.grows);
    w.endObject();
}

// A core::Text with no value is written as JSON null, otherwise as its string.
void writeText(JsonWriter& w, const core::Text& text) {
    if (text) {
        w.value(*text);
    } else {
        w.null();
    }
}

// The picker's items from `from` on; the page keeps those before.
void writeItems(JsonWriter& w, const Picker& picker, std::size_t from) {
    const auto count = picker.itemCount();
    // A start past the end is clamped: with 5 items and a start of 8, itemsFrom is 5 and the items
    // array is empty.
    from = std::min(from, count);
    w.key("itemsFrom").value(static_cast<std::uint64_t>(from));
    w.key("items").beginArray();
    for (auto at = from; at < count; ++at) {
        writeText(w, picker.itemAt(at));
    }
    w.endArray();
}

// A picker drawn as a list: how many items it has and the texts of those around the shown ones,
// never all of them; the item a person's typing found.
void writeShownItems(JsonWriter& w, const Picker& picker) {
    w.key("count").value(static_cast<std::uint64_t>(picker.itemCount()));
    w.key("top").value(picker.topItem());
    w.key("sought").value(picker.soughtItem());
    w.key("searches").value(picker.searchesAsked());
    w.key("soughtFor").value(picker.searchAnswered());
    w.key("shownFrom").value(picker.shownFirst());
    w.key("shown").beginArray();
    // The texts run from shownFirst up to but not including shownEnd: with 10 and 14 the array
    // holds items 10 to 13, and shownFrom tells the page that it starts at 10.
    for (int at = picker.shownFirst(); at < picker.shownEnd(); ++at) {
        writeText(w, picker.itemAt(static_cast<std::size_t>(at)));
    }
    w.endArray();
}

// The list's rows: a row made in this turn whole, a row that moved to another item by its index
// alone (its views tell their own changes); `whole` writes every row whole.
void writeRows(JsonWriter& w, const RowList& list, bool whole) {
    w.key("top").value(list.topRow());
    w.key("first").value(list.firstRow());
    // made counts every row the list holds, including rows written neither whole nor as moved in
    // this turn.
    w.key("made").value(static_cast<std::uint64_t>(list.rows().size()));
    // A whole write puts the rows under "children", the key writeView uses for other views; a
    // change write names them "rows".
    w.key(whole ? "children" : "rows").beginArray();
    for (const auto& row : list.rows()) {
        if (whole || row->isNew()) {
            writeView(w, *row);
        } else if (row->hasMoved()) {
            w.beginObject();
            w.key("id").value(row->id());
            w.key("index").value(row->index());
            w.endObject();
        }
    }
    w.endArray();
}

} // namespace

using namespace toolkit;

void writeAspects(JsonWriter& w, const View& view, unsigned what) {
    // whole is true only for the full mask; any narrower mask counts as a change write.
    const bool whole = what == Everything;
    if (has(what, Change::Look)) {
        // In a whole write a member at the new-view default is left out, since the page takes it
        // as such; in a change write it goes out even at the default, so a return to the default
        // still reaches the page.
        if (!whole || !view.name().empty()) {
            w.key("name").value(view.name());
        }
        if (!whole || view.placementX() != Placement{}) {
            writePlacement(w, "x", view.placementX());
        }
        if (!whole || view.placementY() != Placement{}) {
            writePlacement(w, "y", view.placementY());
        }
    }
    switch (view.kind()) {
    case ViewKind::Page: {
        const auto& page = static_cast<const Page&>(view);
        if (has(what, Change::Look)) {
            w.key("title").value(page.title());
        }
        break;
    }
    case ViewKind::Stack: {
        const auto& stack = static_cast<const Stack&>(view);
        if (has(what, Change::Look)) {
            w.key("axis").value(nameOf(stack.axis()));
            w.key("spacing").value(stack.spacing());
            if (!whole || stack.role() != StackRole::Plain) {
                w.key("role").value(nameOf(stack.role()));
            }
        }
        break;
    }
    case ViewKind::Label: {
        const auto& label = static_cast<const Label&>(view);
        if (has(what, Change::Text)) {
            w.key("text").value(label.text());
        }
        if (has(what, Change::Look)) {
            const auto style = label.textStyle();
            // Inherit is written as null, a named colour by its name and any other colour as hex,
            // so a change back to Inherit still reaches the page, as null.
            if (!whole || label.textColor() != Color::Inherit) {
                w.key("color");
                if (label.textColor() == Color::Inherit) {
                    w.null();
                } else if (label.textColor().name != ColorName::None) {
                    // The page draws a named colour in the device's appearance.
                    w.value(nameOf(label.textColor().name));
                } else {
                    w.value(label.textColor().hex());
                }
            }
            // Size, bold and italic go out as one group; a whole write includes them only when the
            // style differs from the default.
            if (!whole || style != TextStyle{}) {
                w.key("size").value(nameOf(style.size));
                w.key("bold").value(style.bold);
                w.key("italic").value(style.italic);
            }
            if (!whole || label.textAlign() != TextAlign::Start) {
                w.key("textAlign").value(nameOf(label.textAlign()));
            }
            if (!whole || label.role() != TextRole::Plain) {
                w.key("role").value(nameOf(label.role()));
            }
        }
        break;
    }
    case ViewKind::Entry: {
        const auto& entry = static_cast<const Entry&>(view);
        if (has(what, Change::Text)) {
            w.key("text").value(entry.text());
        }
        if (has(what, Change::Look)) {
            w.key("placeholder").value(entry.placeholder());
            // A limit of 0 is the new-view default and is left out of whole writes.
            if (!whole || entry.textLimit() != 0) {
                w.key("limit").value(entry.textLimit());
            }
        }
        if (has(what, Change::Enabled)) {
            w.key("enabled").value(entry.enabled());
        }
        if (has(what, Change::Focus)) {
            w.key("focused").value(entry.isFocused());
        }
        break;
    }
    case ViewKind::Button: {
        const auto& button = static_cast<const Button&>(view);
        if (has(what, Change::Text)) {
            w.key("text").value(button.text());
        }
        // In a whole write destroys appears only when it is true.
        if (has(what, Change::Look) && (!whole || button.destroys())) {
            w.key("destroys").value(button.destroys());
        }
        if (has(what, Change::Enabled)) {
            w.key("enabled").value(button.enabled());
        }
        break;
    }
    case ViewKind::Picker: {
        const auto& picker = static_cast<const Picker&>(view);
        // While it holds items and has no choice the closed picker says how many.
        if (has(what, Change::Look) || has(what, Change::Items) || has(what, Change::Selection)) {
            w.key("title").value(picker.shownTitle());
        }
        const bool asList = picker.drawnAsList();
        if (has(what, Change::Items)) {
            w.key("asList").value(asList);
            // How many it holds, shown over its items in sight or in its open list.
            w.key("countText").value(picker.countText());
        }
        // inline goes out only in whole writes and only when true; a change write never mentions
        // it.
        if (whole && picker.drawnInline()) {
            w.key("inline").value(true);
        }
        // A picker drawn as a list sends its window of shown items, also when only its rows
        // changed; any other picker resends its item texts when the items change.
        if (asList && (has(what, Change::Items) || has(what, Change::Rows))) {
            writeShownItems(w, picker);
        } else if (has(what, Change::Items)) {
            // A whole write sends every item from 0; a change write starts at itemsChangedFrom.
            writeItems(w, picker, whole ? 0 : picker.itemsChangedFrom());
        }
        if (has(what, Change::Selection)) {
            w.key("selected").value(picker.selectedIndex());
        }
        // The choice shows in the closed picker, though its item may be far from those shown.
        if (asList && (has(what, Change::Selection) || has(what, Change::Items))) {
            w.key("chosen");
            writeText(w, picker.selectedItem());
        }
        if (has(what, Change::Enabled)) {
            w.key("enabled").value(picker.enabled());
        }
        if (has(what, Change::Focus)) {
            w.key("focused").value(picker.isFocused());
        }
        break;
    }
    case ViewKind::Image: {
        if (has(what, Change::Look)) {
            const auto& image = static_cast<const Image&>(view);
            w.key("source").value(image.source());
            w.key("description").value(image.description());
        }
        break;
    }
    case ViewKind::BusyIndicator: {
        if (has(what, Change::Busy)) {
            w.key("busy").value(static_cast<const BusyIndicator&>(view).busy());
        }
        break;
    }
    case ViewKind::RowList: {
        const auto& list = static_cast<const RowList&>(view);
        if (has(what, Change::Look) && (!whole || !list.emptyText().empty())) {
            w.key("emptyText").value(list.emptyText());
        }
        if (has(what, Change::Items)) {
            // count is the size of the list's items, apart from made in writeRows, which counts
            // the row views.
            w.key("count").value(static_cast<std::uint64_t>(list.items().size()));
        }
        if (has(what, Change::Selection)) {
            w.key("selected").value(list.selectedIndex());
        }
        if (has(what, Change::Rows)) {
            writeRows(w, list, whole);
        }
        break;
    }
    case ViewKind::RowView: {
        // A row writes its index only when written whole; a moved row sends its index through its
        // list's writeRows.
        if (whole) {
            w.key("index").value(static_cast<const RowView&>(view).index());
        }
        break;
    }
    }
}

void writeView(JsonWriter& w, const View& view) {
    w.beginObject();
    w.key("id").value(view.id());
    w.key("kind").value(kindName(view.kind()));
    writeAspects(w, view, Everything);
    // A list's children are its rows, written above; a view without any has none written.
    const auto children = view.kind() == ViewKind::RowList ? std::vector<View*>{} : view.children();
    if (!children.empty()) {
        w.key("children").beginArray();
        for (const View* child : children) {
            // A null child is skipped, not written.
            if (child) {
                writeView(w, *child);
            }
        }
        w.endArray();
    }
    w.endObject();
}

} // namespace display::detail
