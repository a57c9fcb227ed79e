/*
 * Tests the toolkit's views on their own: pickers and their choices, buttons and entries, and row
 * lists that make rows only around the shown ones and reuse them. It also covers the property
 * table that binds rows to records, the batched change reports, tree walks, and pages being
 * covered. Plant is the record throughout, and its properties() list lets TagRow bind a label by
 * the name "tag". plants(n) tags item i as "tag-i", so each made row can be checked against its
 * index. ChangesTest observes change batches and reads one loop turn at a time with next(). Tests
 * that leave work on the static UiLoop reset it before they end.
 */
#include <core/UiLoop.hpp>
#include <toolkit/Application.hpp>
#include <toolkit/Page.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Plant {
    // Text fields can hold no value (std::nullopt); a bound label shows empty for that, as the
    // list test below checks.
    std::int32_t id = 0;
    core::Text tag;
    core::Text family;
    static const auto& properties() {
        // The array is static, so it is built once and the returned reference stays valid;
        // findProperty and the row bindings look names up in it.
        static const std::array list{core::Property<Plant>{"id", &Plant::id},
                                     core::Property<Plant>{"tag", &Plant::tag},
                                     core::Property<Plant>{"family", &Plant::family}};
        return list;
    }
};

TEST(PickerTest, ReportsChoicesButNotClearing) {
    toolkit::Picker picker;
    std::vector<int> reported;
    picker.choiceChanged.connect([&](toolkit::View& sender, const toolkit::Choice&) {
        // The handler reads the new index from the sender, which is the picker itself.
        reported.push_back(static_cast<toolkit::Picker&>(sender).selectedIndex());
    });
    for (auto item : {"Rose", "Tulip", "Fern"}) {
        picker.addItem(std::string(item));
    }
    EXPECT_EQ(picker.selectedIndex(), -1);
    EXPECT_EQ(picker.selectedItem(), std::nullopt);

    // choose stands for the person's choice: it returns true for a valid index and false for one
    // out of range. setSelectedIndex instead throws out_of_range.
    EXPECT_TRUE(picker.choose(1));
    EXPECT_EQ(picker.selectedItem(), "Tulip");
    picker.setSelectedIndex(1); // unchanged: no report
    picker.setSelectedIndex(2); // by code: reported
    EXPECT_FALSE(picker.choose(3));
    EXPECT_FALSE(picker.choose(-1));
    EXPECT_THROW(picker.setSelectedIndex(7), std::out_of_range);

    // Clearing the items empties the selection without a report, so only the choices 1 and 2
    // appear.
    picker.clearItems();
    EXPECT_EQ(picker.selectedIndex(), -1);
    EXPECT_TRUE(picker.items().empty());
    EXPECT_EQ(reported, (std::vector<int>{1, 2}));
}

TEST(PickerTest, AMissingItemIsNoneWhileSelected) {
    toolkit::Picker picker;
    // A missing item and an empty text are different: a selected missing item gives nullopt, yet
    // hasSelection is still true.
    picker.addItem(std::nullopt);
    picker.addItem(std::string());
    picker.choose(0);
    EXPECT_TRUE(picker.hasSelection());
    EXPECT_EQ(picker.selectedItem(), std::nullopt);
    picker.choose(1);
    EXPECT_EQ(picker.selectedItem(), "");
}

TEST(ViewsTest, DisabledViewsIgnoreThePerson) {
    toolkit::Button button;
    int taps = 0;
    button.tapped.connect([&](toolkit::View&, const toolkit::Tap&) { ++taps; });
    button.setEnabled(false);
    // A disabled button refuses the tap (false) and fires no handler; a disabled entry ignores
    // typing and refuses focus.
    EXPECT_FALSE(button.tap());
    button.setEnabled(true);
    EXPECT_TRUE(button.tap());
    EXPECT_EQ(taps, 1);

    toolkit::Entry entry;
    entry.setText("kept");
    entry.setEnabled(false);
    entry.typeText("typed");
    EXPECT_FALSE(entry.focus());
    EXPECT_EQ(entry.text(), "kept");
}

TEST(ViewsTest, TypedTextStopsAtTheEntrysLimitInCharactersNotBytes) {
    struct Case {
        const char* what;
        std::size_t limit;
        std::string typed, kept;
    } cases[] = {
        {"no limit", 0, std::string(500, 'x'), std::string(500, 'x')},
        {"within it", 5, "rose", "rose"},
        {"at it", 4, "rose", "rose"},
        {"past it", 3, "roses", "ros"},
        {"two-byte letters count once", 4, "Rosé!", "Rosé"},
        {"a four-byte emoji counts once, never cut in half", 2, "🌹🌹🌹", "🌹🌹"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        toolkit::Entry entry;
        entry.setTextLimit(c.limit);
        entry.typeText(c.typed);
        EXPECT_EQ(entry.text(), c.kept);
    }
    // The application's own text is not held to it.
    toolkit::Entry entry;
    entry.setTextLimit(2);
    // setText is the application's own text and bypasses the limit that typeText keeps.
    entry.setText("longer");
    EXPECT_EQ(entry.text(), "longer");
}

TEST(ViewsTest, AFailingHandlerDoesNotStopTheOthers) {
    std::vector<std::string> errors;
    // The handler captures the local `errors`, so it is removed again before the test ends. The
    // throwing first handler is reported to it, and the second handler still runs.
    core::setUnhandledErrorHandler(
        [&](const std::exception_ptr& error) { errors.push_back(core::errorMessage(error)); });
    toolkit::Button button;
    bool secondRan = false;
    button.tapped.connect(
        [](toolkit::View&, const toolkit::Tap&) { throw std::runtime_error("first"); });
    button.tapped.connect([&](toolkit::View&, const toolkit::Tap&) { secondRan = true; });
    button.tap();
    core::setUnhandledErrorHandler(nullptr);
    EXPECT_EQ(errors, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(secondRan);
}

// A row with one label bound to "tag".
class TagRow : public toolkit::RowView {
public:
    TagRow() {
        // The label is bound to the property "tag"; setView takes ownership of the stack that
        // holds it.
        auto label = std::make_unique<toolkit::Label>();
        label->bindText("tag");
        auto row = std::make_unique<toolkit::Stack>();
        row->add(std::move(label));
        setView(std::move(row));
    }
};

const toolkit::Label& firstLabel(const toolkit::RowView& row) {
    // This relies on the shape TagRow builds, a Stack whose first child is the Label; at() throws
    // if the row has no children.
    return static_cast<const toolkit::Label&>(*row.view()->children().at(0));
}

TEST(RowListTest, RowsFollowTheirItemsAndBindByPropertyName) {
    toolkit::RowList list;
    list.setRowMaker(toolkit::rowMaker<TagRow>());
    list.setItems(toolkit::itemsOf(
        std::vector<Plant>{{1, "rose-01", "Rosaceae"}, {2, std::nullopt, "Poaceae"}}));
    ASSERT_EQ(list.rows().size(), 2u);
    EXPECT_EQ(firstLabel(*list.rows()[0]).text(), "rose-01");
    EXPECT_EQ(firstLabel(*list.rows()[1]).text(), "") << "a missing value shows empty";

    // A row given another item shows the new record.
    list.rows()[0]->setItem(toolkit::Item::of(Plant{3, "fern-07", std::nullopt}));
    EXPECT_EQ(firstLabel(*list.rows()[0]).text(), "fern-07");
}

TEST(RowListTest, SelectionGivesTheRecordAndReplacingTheRowsEmptiesIt) {
    toolkit::RowList list;
    // No row maker is set; selection works on the items alone.
    list.setItems(toolkit::itemsOf(std::vector<Plant>{{1, "rose-01", "Rosaceae"}}));
    std::vector<std::optional<std::string>> selected;
    list.rowSelected.connect([&](toolkit::View&, const toolkit::RowSelection& args) {
        const Plant* plant = args.item.as<Plant>();
        selected.push_back(plant ? plant->tag : std::nullopt);
    });
    // Index 1 is past the single item, so the call returns false and nothing is reported.
    EXPECT_FALSE(list.selectRow(1));
    EXPECT_TRUE(list.selectRow(0));
    // Replacing the items empties the selection, and that is reported once with no record:
    // as<Plant>() gives null, so nullopt is recorded.
    list.setItems({});
    list.setItems({}); // nothing selected any more: nothing reported
    EXPECT_EQ(selected, (std::vector<std::optional<std::string>>{"rose-01", std::nullopt}));
}

TEST(PropertyTest, DescribesTextsAndTheIdentity) {
    Plant plant;
    const auto* id = core::findProperty<Plant>("id");
    const auto* tag = core::findProperty<Plant>("tag");
    ASSERT_TRUE(id && tag);
    EXPECT_EQ(core::findProperty<Plant>("Tag"), nullptr) << "names are case-sensitive";
    // set parses the text into the int32 id, and get formats it back; text fields store the text
    // as given, blanks included.
    id->set(plant, "42");
    tag->set(plant, "  ");
    EXPECT_EQ(plant.id, 42);
    EXPECT_EQ(id->get(plant), "42");
    EXPECT_EQ(tag->get(plant), "  ");
    tag->set(plant, std::nullopt);
    EXPECT_EQ(plant.tag, std::nullopt);
    // "4x" is not a number, "" is empty, and 99999999999 is beyond int32, so each must throw
    // invalid_argument.
    for (auto bad : {"4x", "", "99999999999"}) {
        EXPECT_THROW(id->set(plant, std::string(bad)), std::invalid_argument) << bad;
    }
    // is compares the property against a member pointer.
    EXPECT_TRUE(id->is(&Plant::id));
    EXPECT_FALSE(tag->is(&Plant::family));
}

// Records the batches observers hear; the loop and the observers are reset afterwards.
class ChangesTest : public ::testing::Test {
protected:
    ChangesTest() {
        // The observer is added for each test and removed in the destructor, which also resets the
        // loop so that no pending batch reaches the next test.
        toolkit::Changes::observe(
            [this](const toolkit::ChangeBatch& batch) { heard.push_back(copy(batch)); });
    }
    ~ChangesTest() override {
        toolkit::Changes::clearObservers();
        core::UiLoop::reset();
    }

    struct Heard {
        // `what` holds the Change flags ORed together, which is the form bits() builds below.
        std::vector<std::pair<std::uint64_t, unsigned>> views; // id, what
        bool pages = false;
        bool alert = false;
    };
    static Heard copy(const toolkit::ChangeBatch& batch) {
        Heard copied{{}, batch.pages, batch.alert};
        for (const auto& change : batch.views) {
            copied.views.emplace_back(change.view->id(), change.what);
        }
        return copied;
    }
    static unsigned bits(std::initializer_list<toolkit::Change> changes) {
        unsigned all = 0;
        for (auto change : changes) {
            all |= static_cast<unsigned>(change);
        }
        return all;
    }
    // What the next loop turn's batch said.
    Heard next() {
        // heard is cleared first, so the batch returned belongs to this turn alone; an empty Heard
        // stands for no batch.
        heard.clear();
        core::UiLoop::runUntilIdle();
        EXPECT_LE(heard.size(), 1u) << "one batch per turn";
        return heard.empty() ? Heard{} : heard.back();
    }

    std::vector<Heard> heard;
};

TEST_F(ChangesTest, ATurnsChangesAreHeardOnceEachViewOnceWithWhatChanged) {
    using toolkit::Change;
    toolkit::Label label;
    toolkit::Entry entry;
    // The label's two texts and its colour merge into one entry, Text|Look, and the entry's
    // Enabled makes a second; the batch lists the label first, then the entry.
    label.setText("a");
    label.setTextColor(toolkit::Color{220, 38, 38});
    entry.setEnabled(false);
    label.setText("b");
    EXPECT_TRUE(heard.empty()) << "nothing is heard before the turn ends";
    const auto batch = next();
    using Views = std::vector<std::pair<std::uint64_t, unsigned>>;
    EXPECT_EQ(batch.views, (Views{{label.id(), bits({Change::Text, Change::Look})},
                                  {entry.id(), bits({Change::Enabled})}}));
    EXPECT_FALSE(batch.pages);

    // Setting what a view already shows is no change.
    label.setText("b");
    entry.setEnabled(false);
    EXPECT_TRUE(next().views.empty());
    EXPECT_TRUE(heard.empty());

    // A view that goes away before the turn ends is not heard of.
    {
        // The button is destroyed before the turn ends, so its Text change is dropped from the
        // batch.
        toolkit::Button gone;
        gone.setText("Go");
        entry.focus(); // disabled: takes no focus, changes nothing
    }
    EXPECT_TRUE(next().views.empty());
}

// Entries and pickers share this: disabling one takes its focus away, and it takes none while
// disabled.
TEST_F(ChangesTest, AnEntryOrPickerLosesTheFocusWhenDisabled) {
    using toolkit::Change;
    using Views = std::vector<std::pair<std::uint64_t, unsigned>>;
    toolkit::Entry entry;
    toolkit::Picker picker;
    for (toolkit::FocusableView* view : {static_cast<toolkit::FocusableView*>(&entry),
                                         static_cast<toolkit::FocusableView*>(&picker)}) {
        SCOPED_TRACE(toolkit::kindName(view->kind()));
        const auto heardOf = [&](std::initializer_list<Change> what) {
            return Views{{view->id(), bits(what)}};
        };
        // focus returns true and is reported on every call, even when the view is already focused.
        EXPECT_TRUE(view->focus());
        EXPECT_EQ(next().views, heardOf({Change::Focus}));
        EXPECT_TRUE(view->focus()) << "asked again, it is told again";
        EXPECT_EQ(next().views, heardOf({Change::Focus}));

        // Disabling removes the focus, so one turn reports both Focus and Enabled.
        view->setEnabled(false);
        EXPECT_FALSE(view->isFocused());
        EXPECT_EQ(next().views, heardOf({Change::Focus, Change::Enabled}));
        // While disabled, focus is refused, and unfocus on an unfocused view reports nothing.
        EXPECT_FALSE(view->focus());
        view->unfocus();
        EXPECT_TRUE(next().views.empty());

        view->setEnabled(true);
        EXPECT_FALSE(view->isFocused()) << "enabling gives no focus back";
        // Within one turn the view is enabled, focused and unfocused; the Focus bit is still
        // reported even though the view ends unfocused.
        EXPECT_TRUE(view->focus());
        view->unfocus();
        EXPECT_FALSE(view->isFocused());
        EXPECT_EQ(next().views, heardOf({Change::Enabled, Change::Focus}));
    }
}

TEST_F(ChangesTest, APickerTellsWhichOfItsItemsAreNew) {
    toolkit::Picker picker;
    for (auto item : {"Rose", "Tulip", "Fern"}) {
        picker.addItem(std::string(item));
    }
    next();
    // itemsChangedFrom is the index of the first item that is new since the last turn. All three
    // are new at first, giving 0; after adding two to three it is 3; after a clear it is 0 again.
    EXPECT_EQ(picker.itemsChangedFrom(), 0u);
    picker.addItem(std::string("Iris"));
    picker.addItem(std::string("Mint"));
    next();
    EXPECT_EQ(picker.itemsChangedFrom(), 3u) << "only the two added";
    picker.clearItems();
    picker.addItem(std::string("Sage"));
    next();
    EXPECT_EQ(picker.itemsChangedFrom(), 0u) << "after clearing, all of them";
}

TEST_F(ChangesTest, PagesAndAlertsAreHeardAsChangesOfTheWindow) {
    // markPages sets pending until the next turn delivers the batch; markAlert sets it again.
    toolkit::Changes::markPages();
    const auto batch = next();
    EXPECT_TRUE(batch.pages);
    EXPECT_FALSE(batch.alert);
    EXPECT_FALSE(toolkit::Changes::pending());
    toolkit::Changes::markAlert();
    EXPECT_TRUE(toolkit::Changes::pending());
    EXPECT_TRUE(next().alert);
}

// A list of `count` plants tagged "tag-<index>", with rows of one bound label.
std::vector<Plant> plants(int count) {
    std::vector<Plant> list;
    // Each id equals its index, and each tag is "tag-<index>"; expectRowsAround relies on that.
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        list.push_back({i, "tag-" + std::to_string(i), "Rosaceae"});
    }
    return list;
}

// Each made row shows the item of its index, in order, and the list made the rows around the shown
// ones only.
void expectRowsAround(const toolkit::RowList& list, int first, int end) {
    // The made rows cover items first to end - 1, in order: row k shows item first + k.
    ASSERT_EQ(list.firstRow(), first);
    ASSERT_EQ(static_cast<int>(list.rows().size()), end - first);
    for (int i = first; i < end; ++i) {
        const auto& row = *list.rows()[static_cast<std::size_t>(i - first)];
        EXPECT_EQ(row.index(), i);
        EXPECT_EQ(firstLabel(row).text(), "tag-" + std::to_string(i));
    }
}

TEST(RowListTest, MakesRowsOnlyAroundTheShownOnesAndReusesThemAsTheyMove) {
    toolkit::RowList list;
    list.setRowMaker(toolkit::rowMaker<TagRow>());
    list.setItems(toolkit::itemsOf(plants(100'000)));
    EXPECT_EQ(list.items().size(), 100'000u) << "the list holds every item";
    const int seen = toolkit::RowList::DefaultSeenRows;
    // With nothing scrolled yet, rows are made for items 0 up to twice DefaultSeenRows.
    expectRowsAround(list, 0, 2 * seen);

    // Rows span one screen above and one below the shown rows, from top - count to top + 2 ×
    // count, clipped to the items. For example, top 500 and count 10 give 490 to 520, and 99'995
    // gives 99'985, with the end clipped to 100'000. A top past the end becomes the last row,
    // 99'999, so first is 99'989. Top 0 and count 4 give 0 to 8.
    const struct {
        int top;
        int count;
        int first;
        int end;
    } cases[] = {
        {500, 10, 490, 520},
        {501, 10, 491, 521},            // one row on: one row moves
        {99'995, 10, 99'985, 100'000},  // the end
        {250'000, 10, 99'989, 100'000}, // past the end: the last row on top
        {0, 0, 0, 0},                   // nothing seen
        {0, 4, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        list.showRows(c.top, c.count);
        expectRowsAround(list, c.first, c.end);
    }

    std::set<const toolkit::RowView*> before;
    list.showRows(500, 10);
    for (const auto& row : list.rows()) {
        before.insert(row.get());
    }
    // The 30 rows for 490 to 519 become 493 to 522: 27 keep their items, and the three that held
    // 490 to 492 now show 520 to 522, so no row is made.
    list.showRows(503, 10);
    int reused = 0;
    for (const auto& row : list.rows()) {
        reused += before.contains(row.get()) ? 1 : 0;
    }
    EXPECT_EQ(reused, 30) << "three rows scrolled in, shown by the three that scrolled out";
}

TEST(RowListTest, ChoosingARowGivesItsRecordWhetherOrNotItsRowIsMade) {
    toolkit::RowList list;
    list.setRowMaker(toolkit::rowMaker<TagRow>());
    list.setItems(toolkit::itemsOf(plants(1'000)));
    std::vector<std::pair<std::string, int>> chosen;
    list.rowSelected.connect([&](toolkit::View&, const toolkit::RowSelection& args) {
        // Every plant here has a tag, so dereferencing the record and its tag is sound in this
        // test.
        chosen.emplace_back(*args.item.as<Plant>()->tag, args.index);
    });
    EXPECT_TRUE(list.selectRow(999));
    EXPECT_TRUE(list.selectRow(3));
    // 1'000 is one past the last index, so it is refused and nothing is reported.
    EXPECT_FALSE(list.selectRow(1'000));
    EXPECT_EQ(chosen, (std::vector<std::pair<std::string, int>>{{"tag-999", 999}, {"tag-3", 3}}));
}

TEST(RowListTest, NewItemsAreShownByTheRowsAlreadyMadeAndFewerItemsDropRows) {
    toolkit::RowList list;
    list.setRowMaker(toolkit::rowMaker<TagRow>());
    list.setItems(toolkit::itemsOf(plants(1'000)));
    // Showing 900 makes rows 890 to 919, so the front row shows item 890.
    list.showRows(900, 10);
    const auto* kept = list.rows().front().get();
    auto renamed = plants(1'000);
    renamed[890].tag = "renamed";
    // The same count of new items is shown by the rows already made: the front row keeps its
    // identity and rebinds to "renamed".
    list.setItems(toolkit::itemsOf(std::move(renamed)));
    EXPECT_EQ(list.rows().front().get(), kept);
    EXPECT_EQ(firstLabel(*kept).text(), "renamed");

    // With five items, the top of 900 falls back to the last row, 4, and the rows cover 0 to 4.
    list.setItems(toolkit::itemsOf(plants(5)));
    EXPECT_EQ(list.topRow(), 4) << "the last row is the top one left";
    expectRowsAround(list, 0, 5);
    list.setItems({});
    EXPECT_TRUE(list.rows().empty());
}

TEST_F(ChangesTest, AListTellsWhichRowsAreNewAndWhichMoved) {
    using toolkit::Change;
    toolkit::RowList list;
    list.setRowMaker(toolkit::rowMaker<TagRow>());
    list.setItems(toolkit::itemsOf(plants(1'000)));
    // Rows for 90 to 119 at top 100 become 92 to 121 at top 102. The list reports one Rows change,
    // and only the two rows moved to 120 and 121 count as moved.
    list.showRows(100, 10);
    next();
    list.showRows(102, 10);
    const auto batch = next();
    EXPECT_EQ(std::count(batch.views.begin(), batch.views.end(),
                         std::make_pair(list.id(), bits({Change::Rows}))),
              1);
    std::vector<int> moved;
    for (const auto& row : list.rows()) {
        EXPECT_FALSE(row->isNew()) << "rows are reused, none made";
        if (row->hasMoved()) {
            moved.push_back(row->index());
        }
    }
    EXPECT_EQ(moved, (std::vector<int>{120, 121})) << "the rows that scrolled in";

    // Count 12 at top 102 spans 90 to 125, 36 rows instead of 30, so 6 are made.
    list.showRows(102, 12); // sees more: two more rows on each side
    next();
    int made = 0;
    for (const auto& row : list.rows()) {
        made += row->isNew() ? 1 : 0;
    }
    EXPECT_EQ(made, 6);
}

} // namespace

namespace {

// A page of one list, as a screen that lists plants.
class ListPage : public toolkit::Page {
public:
    explicit ListPage(int count) {
        auto list = std::make_unique<toolkit::RowList>();
        list->setRowMaker(toolkit::rowMaker<TagRow>());
        list->setItems(toolkit::itemsOf(plants(count)));
        // The raw pointer stays valid while the page owns the list through setContent.
        this->list = list.get();
        setContent(std::move(list));
    }
    toolkit::RowList* list = nullptr;
};

TEST(RowListTest, APageUnderAnotherKeepsNoRowsAndMakesThemAgainWhenShown) {
    toolkit::Window window;
    window.showAsKey();
    auto first = std::make_unique<ListPage>(1'000);
    auto& covered = *first;
    // Rows 490 to 519 are made: 30 rows.
    covered.list->showRows(500, 10);
    (void)window.modalStack().present(std::move(first));
    EXPECT_EQ(covered.list->rows().size(), 30u);

    (void)window.modalStack().present(std::make_unique<ListPage>(3));
    EXPECT_TRUE(covered.list->isCovered());
    EXPECT_TRUE(covered.list->rows().empty()) << "nothing only its drawing needs";
    EXPECT_EQ(covered.list->items().size(), 1'000u) << "its items stay";
    // The new position is kept while the list makes no rows, so uncovering makes rows around 600,
    // that is 590 to 619.
    covered.list->showRows(600, 10); // a page's late scrolling makes no rows either
    EXPECT_TRUE(covered.list->rows().empty());
    EXPECT_TRUE(covered.list->selectRow(999)) << "a row is still chosen by its item";

    covered.setCovered(false);
    expectRowsAround(*covered.list, 590, 620);
    core::UiLoop::reset();
}

// Names every view of a tree in the order a walk meets them, going on as `how` says.
std::vector<std::string> walked(toolkit::View& root,
                                const std::function<toolkit::View::Walk(toolkit::View&)>& how) {
    std::vector<std::string> names;
    // The callback's Walk result decides the walk: Into visits the view's children, Over skips
    // them, and Stop ends the walk.
    root.walk([&](toolkit::View& view) {
        names.push_back(view.name());
        return how(view);
    });
    return names;
}

// The walk that finding, covering and rereading share: depth first, each view before its
// children; past a view's children, or no further, when the visit says so.
TEST(ViewsTest, ATreeIsWalkedDepthFirstAndStopsOrSkipsAsTheVisitSays) {
    using Walk = toolkit::View::Walk;
    toolkit::Stack root;
    root.setName("root");
    // add returns the added view, so it can be named in place.
    root.add(std::make_unique<toolkit::Label>()).setName("a");
    auto& inner = root.add(std::make_unique<toolkit::Stack>());
    inner.setName("inner");
    inner.add(std::make_unique<toolkit::Label>()).setName("b");
    auto& secondA = inner.add(std::make_unique<toolkit::Label>());
    secondA.setName("a");
    root.add(std::make_unique<toolkit::Label>()).setName("c");

    using Names = std::vector<std::string>;
    EXPECT_EQ(walked(root, [](auto&) { return Walk::Into; }),
              (Names{"root", "a", "inner", "b", "a", "c"}));
    EXPECT_EQ(walked(root, [](auto& v) { return v.name() == "inner" ? Walk::Over : Walk::Into; }),
              (Names{"root", "a", "inner", "c"}));
    EXPECT_EQ(walked(root, [](auto& v) { return v.name() == "b" ? Walk::Stop : Walk::Into; }),
              (Names{"root", "a", "inner", "b"}));

    // findByName returns the first match in walk order, so root's own "a" wins over the one inside
    // `inner`.
    EXPECT_EQ(root.findByName("a"), root.children().front()) << "the first met";
    EXPECT_EQ(inner.findByName("a"), &secondA);
    EXPECT_EQ(root.findByName("missing"), nullptr);
    EXPECT_EQ(root.findById(secondA.id()), &secondA);
    EXPECT_EQ(root.findById(root.id()), &root);
    // findById searches only the tree below the view it is called on, so a child cannot find its
    // parent.
    EXPECT_EQ(secondA.findById(root.id()), nullptr) << "only its own tree";
}

// A page covered or shown again reaches every list in its tree, however deep.
class NestedListsPage : public toolkit::Page {
public:
    NestedListsPage() {
        auto content = std::make_unique<toolkit::Stack>();
        auto& inner = content->add(std::make_unique<toolkit::Stack>());
        // One list sits two levels down and the other one level down; covering must reach both.
        deep = &inner.add(std::make_unique<toolkit::RowList>());
        shallow = &content->add(std::make_unique<toolkit::RowList>());
        for (auto* list : {deep, shallow}) {
            list->setRowMaker(toolkit::rowMaker<TagRow>());
            list->setItems(toolkit::itemsOf(plants(3)));
        }
        setContent(std::move(content));
    }
    toolkit::RowList* deep = nullptr;
    toolkit::RowList* shallow = nullptr;
};

TEST(RowListTest, APageCoversAndShowsAgainEveryListInItsTree) {
    NestedListsPage page;
    page.setCovered(true);
    EXPECT_TRUE(page.deep->isCovered());
    EXPECT_TRUE(page.shallow->isCovered());
    page.setCovered(false);
    EXPECT_FALSE(page.deep->isCovered());
    EXPECT_FALSE(page.shallow->isCovered());
    core::UiLoop::reset();
}

// Texts kept elsewhere, as a picker of many items reads them.
class Tags final : public toolkit::TextSource {
public:
    explicit Tags(std::size_t count) : count_(count) {}
    std::size_t count() const override { return count_; }
    core::Text itemAt(std::size_t index) const override {
        // Every seventh item (indices 6, 13, 20 and so on) has no text.
        return index % 7 == 6 ? core::Text() : core::Text("Tag-" + std::to_string(index));
    }

private:
    std::size_t count_;
};

TEST(PickerTest, APickerOfSharedOrManyItemsIsDrawnAsAListThatFindsWhatIsTyped) {
    toolkit::Picker few;
    // Exactly ManyItems items are still drawn as a plain picker; one more makes it a list.
    for (std::size_t i = 0; i < toolkit::Picker::ManyItems; ++i) {
        few.addItem("item " + std::to_string(i));
    }
    EXPECT_FALSE(few.drawnAsList());
    few.addItem(std::string("one more"));
    EXPECT_TRUE(few.drawnAsList());

    toolkit::Picker picker;
    picker.setItemSource(std::make_shared<Tags>(50'000));
    // Added items follow the source's items, so "added" takes index 50'000, after Tag-0 to
    // Tag-49999.
    picker.addItem(std::string("added"));
    EXPECT_TRUE(picker.drawnAsList());
    ASSERT_EQ(picker.items().size(), 50'001u);
    EXPECT_EQ(picker.items()[49'999], "Tag-49999");
    EXPECT_EQ(picker.items()[50'000], "added");
    EXPECT_TRUE(picker.choose(50'000));
    EXPECT_EQ(picker.selectedItem(), "added");

    // seek finds, case-insensitively, the first item at or after `from` whose text starts with
    // what was typed, wrapping past the end. For example, "TAG-4" from 5 skips to 40, and "tag-1"
    // from 49'995 wraps round to 1. "tag-6" skips index 6, which has no text, and finds 60. The
    // empty text finds nothing.
    const struct {
        const char* typed;
        int from;
        int found;
    } cases[] = {
        {"tag-4", 0, 4},
        {"TAG-4", 5, 40},
        {"tag-4999", 4'999, 4'999},
        {"tag-4999", 5'000, 49'990},
        {"tag-49999", 49'999, 49'999},
        {"tag-1", 49'995, 1}, // round past the end
        {"ADD", 0, 50'000},
        {"tag-6", 6, 60}, // an item without text matches nothing
        {"nothing", 0, -1},
        {"", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(picker.seek(c.typed, c.from), c.found);
        EXPECT_EQ(picker.soughtItem(), c.found);
        if (c.found >= 0) {
            EXPECT_EQ(picker.topItem(), c.found);
        }
    }

    // The shown range runs from 49'999 - 10 = 49'989 up to the end of the items, clipped to
    // 50'001.
    picker.showItems(49'999, 10);
    EXPECT_EQ(picker.shownFirst(), 49'989);
    EXPECT_EQ(picker.shownEnd(), 50'001);
    // A new source drops the selection and the added item as well, leaving just its three items.
    picker.setItemSource(std::make_shared<Tags>(3));
    EXPECT_EQ(picker.selectedIndex(), -1) << "replaced items leave no choice";
    EXPECT_EQ(picker.items().size(), 3u);
    EXPECT_EQ(picker.shownEnd(), 3);
}

TEST(PickerTest, FewTextsSharedByPickersAreDrawnWholeAndChosenInEachAlone) {
    // Three texts are shared by two pickers; each picker draws them whole, not as a list, and
    // keeps its own choice.
    const auto texts = std::make_shared<const toolkit::KeptTexts>(
        std::vector<core::Text>{std::string("Rosaceae"), std::string("Liliaceae"), std::nullopt});
    toolkit::Picker first;
    toolkit::Picker second;
    first.setItemSource(texts);
    second.setItemSource(texts);
    for (const auto* picker : {&first, &second}) {
        EXPECT_FALSE(picker->drawnAsList());
        ASSERT_EQ(picker->itemCount(), 3u);
        EXPECT_EQ(picker->itemAt(1), "Liliaceae");
    }
    EXPECT_TRUE(first.choose(1));
    EXPECT_EQ(first.selectedItem(), "Liliaceae");
    EXPECT_FALSE(second.hasSelection());
    // The seek in `second` wraps from 1 round to "Rosaceae" at 0, and leaves the choice made in
    // `first` as it was.
    EXPECT_EQ(second.seek("ros", 1), 0);
    EXPECT_EQ(first.selectedIndex(), 1);
}

} // namespace
