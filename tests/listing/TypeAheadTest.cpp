// Typing in a picker of the register's plants asks SQLite: the answers are those of reading every
// key text in order (ASCII letters of either case alike), wherever the prefix falls and however
// many plants share it.
#include "../store/StoreSandbox.hpp"

#include <records/LocalStore.hpp>
#include <records/RecordListing.hpp>
#include <register_listing/RegisterSources.hpp>
#include <toolkit/Picker.hpp>

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using records::LocalStore;

// What a picker finds once its search, sought off the UI thread, returns.
int sought(toolkit::Picker& picker, std::string_view typed, int from) {
    EXPECT_EQ(picker.seek(typed, from), -1) << "answered later";
    EXPECT_TRUE(core::UiLoop::runUntilIdle());
    return picker.soughtItem();
}

// What a source of tags finds from `from` on, going round, once its search returns.
std::optional<std::size_t> soughtIn(const toolkit::TextSource& tags, std::string_view typed,
                                    std::size_t from) {
    std::optional<std::optional<std::size_t>> answered;
    EXPECT_TRUE(
        tags.seekLater(typed, from, [&](std::optional<std::size_t> found) { answered = found; }));
    EXPECT_TRUE(core::UiLoop::runUntilIdle());
    return answered.value_or(std::nullopt);
}

class TypeAheadTest : public storetest::StoreSandbox {
protected:
    // Stores plants of these key texts (none: a plant without one), in this order.
    static void store(const std::vector<core::Text>& keys) {
        LocalStore made; // the table and its indexes
        made.close();
        SQLite::Database database(databasePath().string(), SQLite::OPEN_READWRITE);
        SQLite::Transaction writing(database);
        SQLite::Statement insert(database, "INSERT INTO StoredRecord (keyText) VALUES (?)");
        for (const auto& key : keys) {
            if (key) {
                insert.bind(1, *key);
            } else {
                insert.bind(1);
            }
            insert.exec();
            insert.reset();
        }
        writing.commit();
    }
    // A picker of the register's key texts as a screen makes it, once the rest of its ids are
    // read.
    static void list(toolkit::Picker& picker) {
        LocalStore store;
        picker.setItemSource(screens::registerTags(store.listShared()));
        ASSERT_TRUE(core::UiLoop::runUntilIdle());
    }
};

TEST_F(TypeAheadTest, FindsWhatReadingEveryKeyTextWouldFind) {
    std::vector<core::Text> keys = {"Rose",     "rosemary", "Tulip",  core::Text(),
                                    "ROSE-2",   "ros@x",    "ros[y",  "Ros",
                                    "Ästhetik", "\xff\xff", "Lily-1", "lily-2"};
    // More plants of one prefix than the index is read for: found in id order.
    for (int i = 0; i < 300; ++i) {
        keys.emplace_back("Fern-" + std::to_string(i));
    }
    keys.emplace_back("fern-last");
    store(keys);
    toolkit::Picker picker;
    list(picker);
    ASSERT_EQ(picker.itemCount(), keys.size());

    const struct {
        const char* typed;
        int from;
        int found;
    } cases[] = {
        {"Tul", 0, 2},        // a prefix
        {"tulip", 0, 2},      // the whole text, other case
        {"TULIPS", 0, -1},    // longer than any text
        {"cactus", 0, -1},    // no match
        {"rose", 0, 0},       // the first of several
        {"rose", 1, 1},       // the next one from `from`
        {"rose", 2, 4},       // capitals alike
        {"rose", 5, 0},       // round past the end
        {"ros@", 0, 5},       // '@' sorts below the letters: no capital comes between
        {"ros[", 0, 6},       // '[' sorts between capitals and small letters
        {"ros", 5, 5},        // a text that is the prefix and texts that go on
        {"ä", 0, -1},         // only ASCII letters have a case
        {"Ä", 0, 8},          // other bytes as they are
        {"\xff", 0, 9},       // a prefix with nothing above it
        {"lily-", 11, 11},    // the last plant of a prefix
        {"fern-1", 0, 13},    // many plants: the first in id order
        {"fern-", 100, 100},  // many plants, from the middle
        {"fern-l", 13, 312},  // the one plant that differs among many
        {"fern-29", 312, 41}, // round past the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " from " + std::to_string(c.from));
        EXPECT_EQ(sought(picker, c.typed, c.from), c.found);
    }
}

TEST_F(TypeAheadTest, PlantsTheListingDoesNotHoldArePassedOver) {
    store({"Alder", "Aster"});
    toolkit::Picker picker;
    list(picker);
    // Written after the picker's listing was read: not among its items, so never found.
    store({"Acacia", "Azalea"});
    {
        SQLite::Database database(databasePath().string(), SQLite::OPEN_READWRITE);
        database.exec("DELETE FROM StoredRecord WHERE keyText = 'Alder'");
    }
    EXPECT_EQ(sought(picker, "a", 0), 1) << "a removed plant is not found";
    EXPECT_EQ(sought(picker, "az", 0), -1);
    EXPECT_EQ(sought(picker, "ac", 1), -1);
}

TEST_F(TypeAheadTest, WhileTheRestOfTheIdsAreReadOnlyThePlantsHeldAreSearched) {
    std::vector<core::Text> keys;
    for (std::size_t i = 0; i < records::RecordListing::LeafIds; ++i) {
        keys.emplace_back("Fern-" + std::to_string(i));
    }
    keys.emplace_back("Fern-last");
    store(keys);
    LocalStore store;
    const auto tags = screens::registerTags(store.listShared());
    // Each search is of the listing it was asked of, whatever replaced it since.
    EXPECT_EQ(soughtIn(*tags, "fern-l", 0), std::nullopt) << "its position is not known yet";
    EXPECT_EQ(soughtIn(*tags, "fern-1", 0), 1u);
    toolkit::Picker picker;
    picker.setItemSource(screens::registerTags(store.listShared()));
    ASSERT_TRUE(core::UiLoop::runUntilIdle());
    EXPECT_EQ(sought(picker, "fern-l", 0), static_cast<int>(keys.size()) - 1);
}

TEST_F(TypeAheadTest, TheStoreMakesTheIndexThatTheSearchAsks) {
    store({"Rose"});
    SQLite::Database database(databasePath().string());
    SQLite::Statement columns(database, "SELECT name, coll FROM pragma_index_xinfo("
                                        "'StoredRecord_keyText_nocase') WHERE key = 1");
    ASSERT_TRUE(columns.executeStep());
    EXPECT_EQ(columns.getColumn(0).getString(), "keyText");
    EXPECT_EQ(columns.getColumn(1).getString(), "NOCASE");
}

} // namespace
