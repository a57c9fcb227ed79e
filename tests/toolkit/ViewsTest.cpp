#include <toolkit/Page.hpp>
#include <toolkit/UiLoop.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Plant {
    std::int32_t id = 0;
    toolkit::Text tag;
    toolkit::Text family;
    static const auto& properties() {
        static const std::array list{toolkit::Property<Plant>{"id", &Plant::id},
                                     toolkit::Property<Plant>{"tag", &Plant::tag},
                                     toolkit::Property<Plant>{"family", &Plant::family}};
        return list;
    }
};

TEST(PickerTest, ReportsChoicesButNotClearing) {
    toolkit::Picker picker;
    std::vector<int> reported;
    picker.choiceChanged.connect([&](toolkit::View& sender, const toolkit::Choice&) {
        reported.push_back(static_cast<toolkit::Picker&>(sender).selectedIndex());
    });
    for (auto item : {"Rose", "Tulip", "Fern"}) {
        picker.addItem(std::string(item));
    }
    EXPECT_EQ(picker.selectedIndex(), -1);
    EXPECT_EQ(picker.selectedItem(), std::nullopt);

    EXPECT_TRUE(picker.choose(1));
    EXPECT_EQ(picker.selectedItem(), "Tulip");
    picker.setSelectedIndex(1); // unchanged: no report
    picker.setSelectedIndex(2); // by code: reported
    EXPECT_FALSE(picker.choose(3));
    EXPECT_FALSE(picker.choose(-1));
    EXPECT_THROW(picker.setSelectedIndex(7), std::out_of_range);

    picker.clearItems();
    EXPECT_EQ(picker.selectedIndex(), -1);
    EXPECT_TRUE(picker.items().empty());
    EXPECT_EQ(reported, (std::vector<int>{1, 2}));
}

TEST(PickerTest, AMissingItemIsNoneWhileSelected) {
    toolkit::Picker picker;
    picker.addItem(std::nullopt);
    picker.addItem(std::string());
    picker.choose(0);
    EXPECT_TRUE(picker.hasSelection());
    EXPECT_EQ(picker.selectedItem(), std::nullopt);
    picker.choose(1);
    EXPECT_EQ(picker.selectedItem(), "");
}

TEST(ControlTest, DisabledControlsIgnoreThePerson) {
    toolkit::Button button;
    int clicks = 0;
    button.tapped.connect([&](toolkit::View&, const toolkit::Tap&) { ++clicks; });
    button.setEnabled(false);
    EXPECT_FALSE(button.tap());
    button.setEnabled(true);
    EXPECT_TRUE(button.tap());
    EXPECT_EQ(clicks, 1);

    toolkit::Entry entry;
    entry.setText("kept");
    entry.setEnabled(false);
    entry.typeText("typed");
    EXPECT_FALSE(entry.focus());
    EXPECT_EQ(entry.text(), "kept");
}

TEST(ControlTest, AFailingHandlerDoesNotStopTheOthers) {
    std::vector<std::string> errors;
    toolkit::setUnhandledErrorHandler(
        [&](std::exception_ptr error) { errors.push_back(toolkit::errorMessage(error)); });
    toolkit::Button button;
    bool secondRan = false;
    button.tapped.connect(
        [](toolkit::View&, const toolkit::Tap&) { throw std::runtime_error("first"); });
    button.tapped.connect([&](toolkit::View&, const toolkit::Tap&) { secondRan = true; });
    button.tap();
    toolkit::setUnhandledErrorHandler(nullptr);
    EXPECT_EQ(errors, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(secondRan);
}

// A row cell with one label bound to "tag".
class TagCell : public toolkit::RowView {
public:
    TagCell() {
        auto label = std::make_unique<toolkit::Label>();
        label->bindText("tag");
        auto row = std::make_unique<toolkit::Stack>();
        row->add(std::move(label));
        setView(std::move(row));
    }
};

const toolkit::Label& firstLabel(const toolkit::RowView& cell) {
    return static_cast<const toolkit::Label&>(*cell.view()->children().at(0));
}

TEST(ListViewTest, CellsFollowTheirItemsAndBindByPropertyName) {
    toolkit::RowList list;
    list.setRowMaker(toolkit::rowMaker<TagCell>());
    list.setItems(toolkit::itemsOf(
        std::vector<Plant>{{1, "rose-01", "Rosaceae"}, {2, std::nullopt, "Poaceae"}}));
    ASSERT_EQ(list.rows().size(), 2u);
    EXPECT_EQ(firstLabel(*list.rows()[0]).text(), "rose-01");
    EXPECT_EQ(firstLabel(*list.rows()[1]).text(), "") << "a missing value shows empty";

    // A row given another item shows the new record.
    list.rows()[0]->setItem(toolkit::Item::of(Plant{3, "fern-07", std::nullopt}));
    EXPECT_EQ(firstLabel(*list.rows()[0]).text(), "fern-07");
}

TEST(ListViewTest, SelectionGivesTheRecordAndReplacingTheRowsEmptiesIt) {
    toolkit::RowList list;
    list.setItems(toolkit::itemsOf(std::vector<Plant>{{1, "rose-01", "Rosaceae"}}));
    std::vector<std::optional<std::string>> selected;
    list.rowSelected.connect([&](toolkit::View&, const toolkit::RowSelection& args) {
        const Plant* plant = args.item.as<Plant>();
        selected.push_back(plant ? plant->tag : std::nullopt);
    });
    EXPECT_FALSE(list.selectRow(1));
    EXPECT_TRUE(list.selectRow(0));
    list.setItems({});
    list.setItems({}); // nothing selected any more: nothing reported
    EXPECT_EQ(selected, (std::vector<std::optional<std::string>>{"rose-01", std::nullopt}));
}

TEST(PropertyTest, DescribesTextsAndTheIdentity) {
    Plant plant;
    const auto* id = toolkit::findProperty<Plant>("id");
    const auto* tag = toolkit::findProperty<Plant>("tag");
    ASSERT_TRUE(id && tag);
    EXPECT_EQ(toolkit::findProperty<Plant>("Tag"), nullptr) << "names are case-sensitive";
    id->set(plant, "42");
    tag->set(plant, "  ");
    EXPECT_EQ(plant.id, 42);
    EXPECT_EQ(id->get(plant), "42");
    EXPECT_EQ(tag->get(plant), "  ");
    tag->set(plant, std::nullopt);
    EXPECT_EQ(plant.tag, std::nullopt);
    for (auto bad : {"4x", "", "99999999999"}) {
        EXPECT_THROW(id->set(plant, std::string(bad)), std::invalid_argument) << bad;
    }
    EXPECT_TRUE(id->is(&Plant::id));
    EXPECT_FALSE(tag->is(&Plant::family));
}

TEST(ChangesTest, ObserversHearOnceAfterTheTurnThatChangedViews) {
    int heard = 0;
    toolkit::Changes::observe([&] { ++heard; });
    toolkit::Label label;
    label.setText("a");
    label.setTextColor(toolkit::Color{220, 38, 38});
    EXPECT_EQ(heard, 0);
    toolkit::UiLoop::runUntilIdle();
    EXPECT_EQ(heard, 1);
    toolkit::Changes::clearObservers();
    toolkit::UiLoop::reset();
}

} // namespace
