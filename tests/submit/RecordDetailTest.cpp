/*
 * Checks the screen that shows one stored plant: its entries show the plant's texts and can't be
 * edited, and a delete first asks, then reports, and only once the report is dismissed presents
 * the form. Cancelling the question, or a store that refuses the delete, leaves the rows and the
 * screen stack as they were. Each test starts with three seeded plants and reaches one through
 * openRow, which goes through the register's list, so row indices follow the seeding order.
 */
#include "SubmitFixture.hpp"

#include <record_detail/RecordDetailScreen.hpp>
#include <toolkit/Alerts.hpp>

namespace {

using screens::RecordDetailScreen;
using screens::SubmitRecordScreen;
using submittest::plant;

class RecordDetailTest : public submittest::SubmitFixture {
protected:
    // Seeding order fixes the list rows: rose is row 0, lily row 1, iris row 2, and a plant seeded
    // later in a test comes after them.
    void SetUp() override {
        rose = seed(plant("ROSE-1", "Gloria", std::string(res::ChoiceItemTexts[17])));
        lily = seed(plant("LILY-2", "Stargazer", std::string(res::ChoiceItemTexts[13])));
        iris = seed(plant("IRIS-3", "Blue flag", std::string(res::ChoiceItemTexts[11])));
    }

    // Opens the register (from the start screen or a plant's screen) and the plant in row `row`.
    RecordDetailScreen& openRow(int row) {
        // Any page other than a RecordDetailScreen makes the cast null, so the start screen's
        // registerButton is used.
        app.tap(dynamic_cast<RecordDetailScreen*>(&app.topPage()) ? "openButton"
                                                                  : "registerButton");
        app.selectRow("recordList", row);
        return app.top<RecordDetailScreen>();
    }

    // Ids in the order stored() gives them, so comparing against the seeded ids checks both which
    // rows are left and their order.
    std::vector<std::int32_t> storedIds() {
        std::vector<std::int32_t> ids;
        for (const auto& record : stored()) {
            ids.push_back(record.id);
        }
        return ids;
    }

    records::StoredRecord rose, lily, iris;
};

TEST_F(RecordDetailTest, ShowsThePlantsTextsInEntriesThatCannotBeEdited) {
    // A fourth plant with no texts at all; it lands in row 3, and its entries must show empty
    // text.
    const auto missing = seed(plant(std::nullopt, std::nullopt, std::nullopt));
    struct Case {
        int row;
        const records::StoredRecord& record;
    } cases[] = {{1, lily}, {3, missing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto& screen = openRow(c.row);
        EXPECT_EQ(screen.shownRecord().id, c.record.id);
        // Each entry name is paired with the record's text; a missing text is expected to show as
        // an empty entry.
        const std::pair<const char*, const core::Text&> shown[] = {
            {"keyEntry", c.record.keyText},
            {"secondTextEntry", c.record.secondText},
            {"choiceEntry", c.record.choiceText},
        };
        for (const auto& [name, text] : shown) {
            const auto& entry = app.find<toolkit::Entry>(name);
            EXPECT_EQ(entry.text(), text.value_or("")) << name;
            EXPECT_FALSE(entry.enabled()) << name;
            // Typing into a disabled entry throws, so this proves the entry refuses edits.
            EXPECT_THROW(app.type(name, "edited"), std::logic_error) << name;
        }
        EXPECT_EQ(app.alert(), nullptr);
    }
}

TEST_F(RecordDetailTest, CancelAtTheConfirmationDeletesNothing) {
    auto& screen = openRow(1);
    // Modal depth before the question; it must not change when the question is cancelled.
    const auto depth = app.modalDepth();
    app.tap("deleteButton");
    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->title, res::DeleteTitleText);
    EXPECT_EQ(app.alert()->message, res::DeleteQuestionText);
    app.answer(res::DeleteCancelText);

    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_EQ(app.modalDepth(), depth);
    EXPECT_EQ(&app.topPage(), &screen);
    EXPECT_EQ(storedIds(), (std::vector<std::int32_t>{rose.id, lily.id, iris.id}));
    EXPECT_EQ(entryText("keyEntry"), "LILY-2");
}

TEST_F(RecordDetailTest, AcceptDeletesReportsAndPresentsTheFormWithoutThePlant) {
    auto& screen = openRow(1);
    const auto depth = app.modalDepth();
    app.tap("deleteButton");
    ASSERT_NE(app.alert(), nullptr);
    const auto confirmationTitle = app.alert()->title;
    app.answer(res::DeleteAcceptText);

    EXPECT_EQ(storedIds(), (std::vector<std::int32_t>{rose.id, iris.id}));
    ASSERT_NE(app.alert(), nullptr);
    // The report after a delete reuses the confirmation's title, with a single dismiss button.
    EXPECT_EQ(app.alert()->title, confirmationTitle);
    ASSERT_EQ(app.alert()->buttons.size(), 1u);
    EXPECT_EQ(app.alert()->buttons[0].text, res::DismissText);
    EXPECT_EQ(app.modalDepth(), depth) << "presented only once the report is dismissed";
    app.dismissAlert(res::DeleteDoneText);

    // The form is presented one level deeper only after the report is dismissed.
    EXPECT_EQ(app.modalDepth(), depth + 1);
    EXPECT_NO_THROW(app.top<SubmitRecordScreen>());
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"ROSE-1", "IRIS-3"}));
    EXPECT_EQ(app.alert(), nullptr);
    // The covered screen still shows what was deleted.
    EXPECT_EQ(screen.shownRecord().id, lily.id);
}

TEST_F(RecordDetailTest, TheDirectActionPresentsTheFormAndLeavesTheStoreAlone) {
    openRow(2);
    const auto depth = app.modalDepth();
    app.tap("openButton");
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_EQ(app.modalDepth(), depth + 1);
    EXPECT_NO_THROW(app.top<SubmitRecordScreen>());
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"ROSE-1", "LILY-2", "IRIS-3"}));
    EXPECT_EQ(storedIds(), (std::vector<std::int32_t>{rose.id, lily.id, iris.id}));
}

TEST_F(RecordDetailTest, ADeleteTheStoreRefusesIsOneAlertAndTheAppGoesOn) {
    auto& screen = openRow(0);
    const auto depth = app.modalDepth();
    // Keeps the file's original bytes so the same file can be put back at 544.
    const auto original = damageDatabase();
    app.tap("deleteButton");
    app.answer(res::DeleteAcceptText);

    ASSERT_NE(app.alert(), nullptr);
    EXPECT_EQ(app.alert()->title, res::ProblemTitleText);
    EXPECT_NE(app.alert()->message, res::DeleteDoneText);
    // A refused delete raises exactly one alert, with no second one waiting behind it.
    EXPECT_EQ(toolkit::AlertCenter::queued(), 1u);
    app.answer(res::DismissText);
    EXPECT_EQ(app.alert(), nullptr);
    EXPECT_EQ(app.modalDepth(), depth) << "nothing is presented after a failed delete";
    EXPECT_EQ(&app.topPage(), &screen);

    restoreDatabase(original);
    // All three rows are still there after the restore, so the failed delete removed nothing.
    EXPECT_EQ(storedIds(), (std::vector<std::int32_t>{rose.id, lily.id, iris.id}));
    app.tap("deleteButton");
    app.answer(res::DeleteAcceptText);
    app.dismissAlert(res::DeleteDoneText);
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"LILY-2", "IRIS-3"}));
}

} // namespace
