/*
 * Checks the list cell that shows a stored plant: its view is a vertical stack of two horizontal
 * stacks of two labels each, with styles, placements and colours per label, and each label shows
 * the record property named by the matching entry of res::RowBindingPaths. rowsOf walks the view
 * tree and reports a wrong shape as a test failure rather than crashing, and textsOf reads the
 * labels in top-left, top-right, bottom-left, bottom-right order. boundTexts derives the expected
 * texts through the same property lookup, so the tests don't hard-code which field goes in which
 * label, only that the paths' order is the labels' order.
 */
#include <records/StoredRecord.hpp>
#include <resources/Resources.hpp>
#include <row_cell/RecordRowCell.hpp>

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using toolkit::Axis;
using toolkit::Label;
using toolkit::Stack;
using toolkit::TextSize;

// Sets only the id and the three texts; the other fields keep the record's defaults.
records::StoredRecord plant(std::int32_t id, core::Text key, core::Text nickname,
                            core::Text family) {
    records::StoredRecord record;
    record.id = id;
    record.keyText = std::move(key);
    record.secondText = std::move(nickname);
    record.choiceText = std::move(family);
    return record;
}

// The cell's view tree: a column of two rows of two labels each.
struct Rows {
    Stack* column = nullptr;
    Stack* top = nullptr;
    Stack* bottom = nullptr;
    std::vector<Label*> labels; // top left, top right, bottom left, bottom right
};

// On a wrong shape it adds a failure and returns what it has found so far, so callers must check
// labels.size() before indexing, as the first test asserts 4.
Rows rowsOf(const toolkit::RowView& cell) {
    Rows rows;
    rows.column = dynamic_cast<Stack*>(cell.view());
    if (!rows.column || rows.column->children().size() != 2) {
        ADD_FAILURE() << "the cell's view is not a column of two rows";
        return rows;
    }
    rows.top = dynamic_cast<Stack*>(rows.column->children()[0]);
    rows.bottom = dynamic_cast<Stack*>(rows.column->children()[1]);
    for (auto* row : {rows.top, rows.bottom}) {
        if (!row || row->children().size() != 2) {
            ADD_FAILURE() << "a row is not a stack of two views";
            return rows;
        }
        for (auto* view : row->children()) {
            // A child that is not a label is still pushed, as null, so the four positions stay
            // aligned.
            rows.labels.push_back(dynamic_cast<Label*>(view));
            EXPECT_NE(rows.labels.back(), nullptr) << "a row holds something else than a label";
        }
    }
    return rows;
}

std::vector<std::string> textsOf(const Rows& rows) {
    std::vector<std::string> texts;
    for (auto* label : rows.labels) {
        texts.push_back(label ? label->text() : "<none>");
    }
    return texts;
}

// What the four labels should show for `record`: its bound properties, missing ones empty.
std::vector<std::string> boundTexts(const records::StoredRecord& record) {
    // One text per path in path order; this matches textsOf only if the paths list the labels'
    // properties in top-left to bottom-right order.
    std::vector<std::string> texts;
    for (auto path : res::RowBindingPaths) {
        const auto* property = core::findProperty<records::StoredRecord>(path);
        // An unknown path gives "<no property>", which no label shows, so the comparison fails; a
        // missing value gives "".
        texts.push_back(property ? property->get(record).value_or("") : "<no property>");
    }
    return texts;
}

TEST(RecordRowCellTest, TwoRowsOfLabelsTheFirstBoldTheTopRowLarger) {
    screens::RecordRowCell cell;
    const auto rows = rowsOf(cell);
    ASSERT_EQ(rows.labels.size(), 4u);
    EXPECT_EQ(rows.column->axis(), Axis::Vertical);
    EXPECT_EQ(rows.top->axis(), Axis::Horizontal);
    EXPECT_EQ(rows.bottom->axis(), Axis::Horizontal);

    const toolkit::TextStyle styles[] = {
        {TextSize::Medium, true},
        {TextSize::Medium},
        {TextSize::Small},
        {TextSize::Small},
    };
    // Pairs of (alignment, grows); four distinct pairs mean no two labels share both.
    std::set<std::pair<int, bool>> placements;
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows.labels[i]->textStyle(), styles[i]);
        const auto placement = rows.labels[i]->placementX();
        placements.insert({static_cast<int>(placement.align), placement.grows});
    }
    EXPECT_EQ(placements.size(), 4u) << "each label has its own placement";
    // Indices 0 and 2 are the left labels of the top and bottom rows; each is followed by its
    // right neighbour.
    for (std::size_t left : {0u, 2u}) {
        EXPECT_TRUE(rows.labels[left]->placementX().grows)
            << "a left label takes the spare room, keeping its right neighbour apart";
        EXPECT_FALSE(rows.labels[left + 1]->placementX().grows);
    }

    // One colour for the title, another shared by the three details.
    const auto title = rows.labels[0]->textColor();
    // Label 1's colour is taken as the detail colour that labels 2 and 3 must share.
    const auto detail = rows.labels[1]->textColor();
    EXPECT_NE(title, detail);
    EXPECT_NE(title, toolkit::Color::Inherit);
    EXPECT_NE(detail, toolkit::Color::Inherit);
    EXPECT_EQ(rows.labels[2]->textColor(), detail);
    EXPECT_EQ(rows.labels[3]->textColor(), detail);
}

TEST(RecordRowCellTest, EachLabelShowsItsPropertyOfTheRowsRecordAndFollowsItsChanges) {
    // Every path must resolve, or boundTexts would yield "<no property>" for it.
    for (auto path : res::RowBindingPaths) {
        EXPECT_NE(core::findProperty<records::StoredRecord>(path), nullptr)
            << path << " names no property of a stored plant";
    }
    const auto rose = plant(7, "ROSE-7", "Gloria", "Rosaceae");
    const auto lily = plant(12, "LILY-12", "Stargazer", "Liliaceae");
    const auto bare = plant(3, std::nullopt, std::nullopt, std::nullopt);

    screens::RecordRowCell cell;
    const auto rows = rowsOf(cell);
    // Before any item is set, all four labels are empty.
    EXPECT_EQ(textsOf(rows), (std::vector<std::string>(4, "")));

    cell.setItem(toolkit::Item::of(rose));
    EXPECT_EQ(textsOf(rows), boundTexts(rose));

    cell.setItem(toolkit::Item::of(lily));
    EXPECT_EQ(textsOf(rows), boundTexts(lily));

    // Missing texts show as empty labels; the row keeps its shape.
    cell.setItem(toolkit::Item::of(bare));
    EXPECT_EQ(textsOf(rows), boundTexts(bare));
    // The tree is walked again after a record with no texts, to show the cell still has its four
    // labels.
    EXPECT_EQ(rowsOf(cell).labels.size(), 4u);
}

TEST(RecordRowCellTest, AListBuildsOneBoundCellPerRecordFromTheTemplate) {
    toolkit::RowList list;
    // The list builds each row from this cell type as the row template.
    list.setRowMaker(toolkit::rowMaker<screens::RecordRowCell>());
    list.setItems(toolkit::itemsOf(std::vector<records::StoredRecord>{
        plant(1, "ROSE-1", "Gloria", "Rosaceae"), plant(2, "LILY-2", "Stargazer", "Liliaceae")}));
    ASSERT_EQ(list.rows().size(), 2u);
    EXPECT_NE(dynamic_cast<screens::RecordRowCell*>(list.rows()[0].get()), nullptr);
    EXPECT_EQ(textsOf(rowsOf(*list.rows()[1])),
              boundTexts(plant(2, "LILY-2", "Stargazer", "Liliaceae")));

    // Replacing two items with one drops the list to one row, bound to the new record.
    list.setItems(toolkit::itemsOf(
        std::vector<records::StoredRecord>{plant(5, "IRIS-5", std::nullopt, "Iridaceae")}));
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(textsOf(rowsOf(*list.rows()[0])),
              boundTexts(plant(5, "IRIS-5", std::nullopt, "Iridaceae")));
}

} // namespace
