#pragma once
// Retained views. A view knows nothing of how it is drawn: each change is recorded as a change of
// that view (what of it changed); the test driver reads the tree itself.
#include "toolkit/Changes.hpp"
#include "toolkit/Item.hpp"
#include "toolkit/Look.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

enum class ViewKind {
    Page,
    Stack,
    Label,
    Entry,
    Button,
    Picker,
    Image,
    BusyIndicator,
    RowList,
    RowView
};
std::string_view kindName(ViewKind kind);

class View {
public:
    explicit View(ViewKind kind);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    ViewKind kind() const { return kind_; }
    std::uint64_t id() const { return id_; } // unique in the process
    const std::string& name() const { return name_; }
    void setName(std::string name);
    View* parent() const { return parent_; }
    virtual std::vector<View*> children() const { return {}; }

    Placement placementX() const { return placementX_; }
    void setPlacementX(Placement placement);
    Placement placementY() const { return placementY_; }
    void setPlacementY(Placement placement);

    // The record the view shows; it flows down to children that have none of their own, and
    // bound labels read their texts from it.
    const Item& item() const;
    void setItem(Item item);
    // Re-reads bound values (after the view moved under another parent).
    void refreshBindings() { onItemChanged(); }

    // The first view named `name` in this tree (this view included), or null.
    View* findByName(std::string_view name);
    View* findById(std::uint64_t id);

    // How a walk of the tree goes on after a view.
    enum class Walk {
        Into, // on to its children
        Over, // past its children
        Stop, // no further
    };
    // Walks this tree depth first, each view before its children, this view first; `visit` is
    // called with each view and says how to go on. True when it stopped the walk.
    template <class Visit> bool walk(Visit&& visit) {
        switch (visit(*this)) {
        case Walk::Stop:
            return true;
        case Walk::Over:
            return false;
        case Walk::Into:
            break;
        }
        for (View* child : children()) {
            if (child->walk(visit)) {
                return true;
            }
        }
        return false;
    }

protected:
    void changed(Change what) { Changes::mark(*this, what); }
    bool isPending(Change what) const { return (pending_ & static_cast<unsigned>(what)) != 0; }
    void adopt(View& child) { child.parent_ = this; }
    virtual void onItemChanged();

private:
    ViewKind kind_;
    std::uint64_t id_;
    std::string name_;
    View* parent_ = nullptr;
    Placement placementX_;
    Placement placementY_;
    Item item_;
    bool ownItem_ = false;
    friend class Changes;
    unsigned pending_ = 0;
    std::size_t pendingSlot_ = 0;
};

} // namespace toolkit
