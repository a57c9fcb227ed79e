/*
 * Gives the base View behaviour every kind shares. Each view gets an increasing id from a
 * file-level counter when it is built, and its setters report a Look change only when the value
 * really differs. item() comes from the nearest view upward that holds its own item, and
 * findByName and findById walk the tree for the first match.
 */
#include "toolkit/View.hpp"

#include <utility>

namespace toolkit {

std::string_view kindName(ViewKind kind) {
    switch (kind) {
    case ViewKind::Page:
        return "page";
    case ViewKind::Stack:
        return "stack";
    case ViewKind::Label:
        return "label";
    case ViewKind::Entry:
        return "entry";
    case ViewKind::Button:
        return "button";
    case ViewKind::Picker:
        return "picker";
    case ViewKind::Image:
        return "image";
    case ViewKind::BusyIndicator:
        return "busy";
    case ViewKind::RowList:
        return "list";
    case ViewKind::RowView:
        return "row";
    }
    return "view";
}

namespace {
// Starts at 1, so no view is ever given id 0.
std::uint64_t nextViewId = 1;
} // namespace

View::View(ViewKind kind) : kind_(kind), id_(nextViewId++) {}
View::~View() {
    // The view's pending changes are dropped as it is destroyed.
    Changes::forget(*this);
}

void View::setName(std::string name) {
    if (name != name_) {
        name_ = std::move(name);
        changed(Change::Look);
    }
}
void View::setPlacementX(Placement placement) {
    if (placement != placementX_) {
        placementX_ = placement;
        changed(Change::Look);
    }
}
void View::setPlacementY(Placement placement) {
    if (placement != placementY_) {
        placementY_ = placement;
        changed(Change::Look);
    }
}

const Item& View::item() const {
    // A view with its own item, or with no parent, answers with item_; any other view asks up the
    // parent chain.
    if (ownItem_ || !parent_) {
        return item_;
    }
    return parent_->item();
}

void View::setItem(Item item) {
    item_ = std::move(item);
    // Setting an empty item turns the view back to inheriting its parent's item.
    ownItem_ = static_cast<bool>(item_);
    onItemChanged();
}

void View::onItemChanged() {
    // Every descendant is told, since a descendant without its own item reads this one.
    for (View* child : children()) {
        child->onItemChanged();
    }
}

View* View::findByName(std::string_view name) {
    View* found = nullptr;
    // The walk stops at the first view with this name and returns null if none has it.
    walk([&](View& view) {
        if (view.name_ != name) {
            return Walk::Into;
        }
        found = &view;
        return Walk::Stop;
    });
    return found;
}

View* View::findById(std::uint64_t id) {
    View* found = nullptr;
    walk([&](View& view) {
        if (view.id_ != id) {
            return Walk::Into;
        }
        found = &view;
        return Walk::Stop;
    });
    return found;
}

} // namespace toolkit
