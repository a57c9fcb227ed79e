/*
 * Keeps a JSON copy of the window that follows the server's messages. A state message replaces it.
 * A change message overwrites top-level window members and patches page views found by id. A view
 * change either redraws the view whole, when it has a kind, or merges members: items are appended
 * from a cut point, and list rows are merged and then pruned to the list's made range. The free
 * helpers fill in what a whole view may leave out and look views up by name, so a patched copy can
 * be compared with a fresh snapshot.
 */
#include "support/PageState.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace support {
namespace {

using nlohmann::json;

// Searches depth-first through "children" and returns the first node whose id matches; non-object
// nodes never match.
json* findById(json& node, const json& id) {
    if (!node.is_object()) {
        return nullptr;
    }
    if (node["id"] == id) {
        return &node;
    }
    if (!node.contains("children")) {
        return nullptr;
    }
    for (auto& child : node["children"]) {
        if (json* found = findById(child, id)) {
            return found;
        }
    }
    return nullptr;
}

// New rows come whole, moved ones by index; rows outside the made range are gone.
void applyRows(json& list, const json& rows) {
    auto& children = list["children"];
    // A row with a kind is a whole row view: it replaces the row with that id or is added. A row
    // without a kind only moves, taking its new index. An unknown row without a kind is dropped.
    for (const auto& row : rows) {
        auto known = std::find_if(children.begin(), children.end(),
                                  [&](const json& child) { return child["id"] == row["id"]; });
        if (row.contains("kind")) {
            if (known != children.end()) {
                *known = row;
            } else {
                children.push_back(row);
            }
        } else if (known != children.end()) {
            (*known)["index"] = row["index"];
        }
    }
    // Only rows inside [first, first + made) survive. For example, first 10 with made 5 keeps
    // indexes 10 to 14.
    const int first = list["first"];
    const int end = first + list["made"].get<int>();
    json kept = json::array();
    for (const auto& child : children) {
        if (child["index"] >= first && child["index"] < end) {
            kept.push_back(child);
        }
    }
    // After pruning, rows are sorted by index, whatever order they arrived in.
    std::sort(kept.begin(), kept.end(),
              [](const json& a, const json& b) { return a["index"] < b["index"]; });
    children = kept;
}

void applyToNode(json& node, const json& change) {
    if (change.contains("kind")) {
        // A change carrying a kind is a whole view, so nothing of the old node is kept.
        node = change; // drawn anew
        return;
    }
    for (const auto& [key, value] : change.items()) {
        if (key == "items") {
            auto items = node["items"];
            // A change carrying items must also carry itemsFrom, which says where the sent items
            // start. For example, items [a,b,c] with itemsFrom 1 and items [x] gives [a,x]. An
            // itemsFrom past the end is clamped, so the items are simply appended.
            const auto from = std::min(change["itemsFrom"].get<std::size_t>(), items.size());
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(from), items.end());
            items.insert(items.end(), value.begin(), value.end());
            node["items"] = items;
        } else if (key == "rows") {
            applyRows(node, value);
        } else if (key != "itemsFrom") {
            node[key] = value;
        }
    }

    // A scroll that sends no rows still moves the made range, so rows that fall outside it are
    // pruned.
    if (change.contains("first") && !change.contains("rows")) {
        applyRows(node, json::array());
    }
}

} // namespace

bool PageState::take(const json& message) {
    if (message["type"] == "state") {
        window_ = message["state"];
        return true;
    }
    if (message["type"] != "change") {
        return false;
    }
    // The raw text is kept before any of it is applied, so a test can inspect exactly what was
    // sent.
    changeTexts_.push_back(message.dump());
    for (const char* key : {"foreground", "depth", "page", "alert", "textSize", "appearance",
                            "language", "direction", "texts"}) {
        if (message.contains(key)) {
            window_[key] = message[key];
        }
    }
    for (const auto& change : message.value("views", json::array())) {
        // Changes whose id matches no view on the page are ignored.
        if (json* node = findById(window_["page"], change["id"])) {
            applyToNode(*node, change);
        }
    }
    return true;
}

json withDefaults(json node) {
    if (node.is_object()) {
        // An empty name counts as no name, so the key is removed to match a view that left it out.
        if (node.value("name", "") == "") {
            node.erase("name");
        }
        const json fill = {{"align", "fill"}, {"grow", false}};
        for (const char* axis : {"x", "y"}) {
            if (!node.contains(axis)) {
                node[axis] = fill;
            }
        }
        // The members of each kind's look that a whole view leaves out when they are as a new
        // view has them.
        static const json defaults = {
            {"label",
             {{"color", nullptr},
              {"size", "normal"},
              {"bold", false},
              {"italic", false},
              {"textAlign", "start"},
              {"role", "plain"}}},
            {"stack", {{"role", "plain"}}},
            {"entry", {{"limit", 0}}},
            {"button", {{"destroys", false}}},
        };
        // A kind's defaults fill only the keys that are missing; members that were sent are never
        // overwritten.
        if (const auto kind = node.value("kind", ""); defaults.contains(kind)) {
            for (const auto& [key, value] : defaults[kind].items()) {
                if (!node.contains(key)) {
                    node[key] = value;
                }
            }
        }
        if (node.contains("children")) {
            for (auto& child : node["children"]) {
                child = withDefaults(child);
            }
        }
    }
    return node;
}

const json* findNamed(const json& node, const std::string& name) {
    // Pre-order, depth-first: a node is tested before its children, and the first match wins.
    if (node.is_object() && node.value("name", "") == name) {
        return &node;
    }
    if (node.is_object() && node.contains("children")) {
        for (const auto& child : node["children"]) {
            if (const json* found = findNamed(child, name)) {
                return found;
            }
        }
    }
    return nullptr;
}

std::uint64_t idOf(const json& window, const std::string& name) {
    const json* view = findNamed(window["page"], name);
    // The check fails the test without stopping it, and 0 is returned in place of an id.
    EXPECT_NE(view, nullptr) << name;
    return view ? (*view)["id"].get<std::uint64_t>() : 0;
}

} // namespace support
