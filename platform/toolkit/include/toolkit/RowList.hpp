#pragma once
// Lists of items shown by rows, with row views made only for the window of rows a drawing shows.
#include "toolkit/Event.hpp"
#include "toolkit/Item.hpp"
#include "toolkit/View.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace toolkit {

// A list row whose content is any view tree; the list sets its item to the row's record.
class RowView : public View {
public:
    RowView() : View(ViewKind::RowView) {}
    View* view() const { return view_.get(); }
    void setView(std::unique_ptr<View> view);
    std::vector<View*> children() const override;

    // The index of the list's item this row shows.
    int index() const { return index_; }
    // Made, or moved to another item, in this loop turn's changes of its list.
    bool isNew() const { return new_; }
    bool hasMoved() const { return moved_; }

private:
    friend class RowList;
    std::unique_ptr<View> view_;
    int index_ = -1;
    bool new_ = false;
    bool moved_ = false;
};

// Makes the view of one row.
using RowMaker = std::function<std::unique_ptr<RowView>()>;

template <class Row> RowMaker rowMaker() {
    return [] { return std::make_unique<Row>(); };
}

struct RowSelection {
    Item item; // empty when the selection became empty
    int index = -1;
};

// A list of items, each shown by a row. The list holds every item, but makes row views only for
// the rows a drawing shows and a screenful before and after them, and reuses them as the shown
// rows move: a long list costs what is seen.
class RowList : public View {
public:
    // Rows a drawing is taken to show until one says (a phone's screenful), and the most it may ask
    // for.
    static constexpr int DefaultSeenRows = 12;
    static constexpr int MaxSeenRows = 500;

    RowList() : View(ViewKind::RowList) {}
    void setRowMaker(RowMaker maker);
    // Replaces the items. A selection is dropped, which is reported as an empty selection.
    void setItems(std::vector<Item> items);
    // The same with items read from `source`, which others may share.
    void setItemSource(std::shared_ptr<const ItemSource> source);
    ItemRange<Item> items() const { return ItemRange<Item>(*items_); }
    int selectedIndex() const { return selectedIndex_; }
    // What the list says while it holds no items; empty: nothing.
    const std::string& emptyText() const { return emptyText_; }
    void setEmptyText(std::string text);
    Event<RowSelection> rowSelected;
    std::vector<View*> children() const override;

    // A drawing shows `count` rows from item `top` on (clamped to the items).
    void showRows(int top, int count);
    int topRow() const { return top_; }
    // The row views made now, in item order: rows()[i] shows item firstRow() + i.
    const std::vector<std::unique_ptr<RowView>>& rows() const { return rows_; }
    int firstRow() const { return first_; }

    // A person chose a row: ignored when out of range.
    bool selectRow(int index);

    // A list under another page keeps no row views, and of its source what the source keeps
    // while covered; they are made again once it is shown.
    void setCovered(bool covered);
    bool isCovered() const { return covered_; }
    // Its source's items came in where it showed none yet: the shown rows read theirs again.
    void rereadShownItems() { arrangeRows(true); }
    // The source told of a newer snapshot: it is shown from now on.
    void takeNewerItems();

private:
    // Makes, reuses and drops row views so that exactly the rows around the shown ones exist;
    // `rebind` gives every kept row its item again (the items were replaced).
    void arrangeRows(bool rebind);
    void listenToSource();
    RowMaker maker_;
    std::shared_ptr<const ItemSource> items_ =
        std::make_shared<KeptSource<Item>>(std::vector<Item>{});
    std::vector<std::unique_ptr<RowView>> rows_;
    int first_ = 0;
    int top_ = 0;
    int seen_ = DefaultSeenRows;
    int selectedIndex_ = -1;
    bool covered_ = false;
    std::string emptyText_;
    // Told by a source of newer snapshots while this list lives.
    std::shared_ptr<RowList*> self_ = std::make_shared<RowList*>(this);
};

} // namespace toolkit
