/*
 * Tests records::LocalStore against a sandboxed database file. Each test writes through
 * short-lived stores that are closed at once, then reads back through a fresh store or a raw
 * SQLiteCpp connection, so a check only passes on what reached the file. The cases cover creating
 * the table, how ids are assigned and which order the list follows, round trips of texts byte for
 * byte, exact key lookup, storing a record only once while another writer holds the lock, and
 * delete, update and use after close.
 */
#include "StoreSandbox.hpp"

#include <orm/Error.hpp>
#include <records/LocalStore.hpp>

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>
#include <vector>

namespace {

using records::LocalStore;
using records::StoredRecord;
using storetest::fields;
using storetest::plant;
using namespace std::string_literals;

// Fixture whose helpers each open one store, do their work and close it, so the writer and the
// reader in a check are never the same object.
class LocalStoreTest : public storetest::StoreSandbox {
protected:
    // Inserts in one scoped use, as the submit flow does; returns the records with their ids.
    std::vector<StoredRecord> insertAll(std::vector<StoredRecord> records) {
        LocalStore store;
        for (auto& record : records) {
            // insertRecord takes the record by reference, so the ids it assigns end up in the
            // returned vector; each insert is expected to report 1.
            EXPECT_EQ(store.insertRecord(record), 1);
        }
        // Closing here ends this use before any later store opens the same file.
        store.close();
        return records;
    }
    // Lists through a store opened after the writes, so nothing held by the writing store can
    // satisfy the check.
    std::vector<StoredRecord> listInNewStore() {
        LocalStore store;
        auto list = store.listRecords();
        store.close();
        return list;
    }
};

TEST_F(LocalStoreTest, FirstUseMakesTheFileAndAnEmptyTableOfOneColumnPerProperty) {
    // The sandbox must start with no file, or this test would not prove that first use creates it.
    ASSERT_FALSE(std::filesystem::exists(databasePath()));
    {
        LocalStore store;
        EXPECT_TRUE(store.listRecords().empty());
        EXPECT_EQ(store.findRecord("Rose-01"), std::nullopt);
        // A missing key is looked up too, and on an empty table it also finds nothing.
        EXPECT_EQ(store.findRecord(std::nullopt), std::nullopt);
        store.close();
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(databasePath()));

    SQLite::Database database(databasePath().string());
    // table_info gives one row per column: column 1 is the name and column 5 the position in the
    // primary key, or 0 if the column is not in it.
    SQLite::Statement columns(database, "PRAGMA table_info(\"StoredRecord\")");
    std::vector<std::string> names;
    while (columns.executeStep()) {
        names.push_back(columns.getColumn(1).getString());
        // Only the "id" column may be part of the primary key.
        EXPECT_EQ(columns.getColumn(5).getInt() != 0, names.back() == "id") << names.back();
    }
    std::vector<std::string> expected;
    for (const auto& property : StoredRecord::properties()) {
        expected.emplace_back(property.name);
    }
    // Column order must match the order of StoredRecord::properties(), not just the same set of
    // names.
    EXPECT_EQ(names, expected);
}

TEST_F(LocalStoreTest, ASecondStoreLeavesTheTableAndItsRowsUntouched) {
    auto inserted = insertAll({plant("Rose-01"), plant("Fern-02", "Fiddlehead", "Polypodiaceae")});
    LocalStore second;
    auto listed = second.listRecords();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(fields(listed[0]), fields(inserted[0]));
    EXPECT_EQ(fields(listed[1]), fields(inserted[1]));
}

// The texts are chosen so that alphabetical order differs from insertion order, and one has an
// empty key, to show that the list follows ids only.
TEST_F(LocalStoreTest, InsertAssignsIncreasingIdsAndTheListFollowsThemWhateverTheTexts) {
    auto inserted = insertAll({plant("zinnia-9", "Zed"), plant("Achillea-1", "Alpha"),
                               plant("mint-5", "Mid"), plant("", "")});
    for (std::size_t i = 0; i < inserted.size(); ++i) {
        // The first id must exceed 0, and each later id must exceed the one before it.
        EXPECT_GT(inserted[i].id, i ? inserted[i - 1].id : 0);
    }
    auto listed = listInNewStore();
    ASSERT_EQ(listed.size(), inserted.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(fields(listed[i]), fields(inserted[i]));
    }
}

TEST_F(LocalStoreTest, TextsComeBackAsTheyWereStored) {
    StoredRecord extras = plant("Tag-X");
    extras.extraText1 = "one";
    extras.extraText4 = "";
    // Each case is one record whose texts must come back exactly, including blanks, missing
    // values, very long texts, SQL syntax and an embedded NUL kept by the "s" literal.
    const struct {
        const char* name = "";
        StoredRecord record;
    } cases[] = {
        {"blanks only", plant("   ", " \t ", " ")},
        {"empty texts", plant("", "", "")},
        {"a missing text stays missing", plant("Rose-01", std::nullopt, "Rosaceae")},
        {"all missing", plant(std::nullopt, std::nullopt, std::nullopt)},
        {"10,000 characters", plant(std::string(10'000, 'k'), std::string(9'999, 'n') + "!")},
        {"non-ASCII", plant("Rosé-01 🌹", "Gänseblümchen", "薔薇科")},
        {"SQL-looking", plant("x'); DROP TABLE \"StoredRecord\"; --", "it's \"quoted\"", "%_?;")},
        {"a NUL inside", plant("before\0after"s, "\n\r", "\\")},
        {"extra texts", extras},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file gives each case an empty table, so the single listed row belongs to
        // that case alone.
        std::filesystem::remove(databasePath());

        auto inserted = insertAll({c.record}).front();
        auto listed = listInNewStore();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(fields(listed[0]), fields(inserted));
        LocalStore store;
        // Looking up by the record's own key must work even when that key is empty or missing.
        auto found = store.findRecord(c.record.keyText);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(fields(*found), fields(inserted));
    }
}

// Five rows are stored whose keys differ only by case, by being empty, by being missing or by
// non-ASCII bytes.
TEST_F(LocalStoreTest, FindRecordComparesKeysExactlyAndCaseSensitively) {
    auto inserted = insertAll(
        {plant("Rose-01"), plant("rose-02"), plant(""), plant(std::nullopt), plant("Rosé")});
    const struct {
        core::Text key;
        int expectedIndex = -1; // into `inserted`, -1 for none
    } cases[] = {
        {"Rose-01", 0},   {"rose-01", -1},   {"ROSE-01", -1},      {"Rose-01 ", -1},
        {" Rose-01", -1}, {"Rose-0", -1},    {"rose-02", 1},       {"Rose-02", -1},
        {"", 2},          {std::nullopt, 3}, {"Rose\xcc\x81", -1}, {"Rosé", 4},
    };
    // One store serves all lookups; a match must point to the right row, and anything else must
    // return nullopt.
    LocalStore store;
    for (const auto& c : cases) {
        // Missing keys are traced under a readable label.
        SCOPED_TRACE(c.key.value_or("<missing>"));
        auto found = store.findRecord(c.key);
        if (c.expectedIndex < 0) {
            EXPECT_EQ(found, std::nullopt);
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(fields(*found), fields(inserted[static_cast<std::size_t>(c.expectedIndex)]));
        }
    }
}

// Two rows share "Fern-02"; the one with the lower id, stored first, must be returned.
TEST_F(LocalStoreTest, ForDuplicateKeysFindRecordGivesTheFirstById) {
    auto inserted = insertAll(
        {plant("Fern-02", "first"), plant("Rose-01", "other"), plant("Fern-02", "second")});
    LocalStore store;
    auto found = store.findRecord("Fern-02");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(fields(*found), fields(inserted[0]));
}

// holdsSameRecord compares key, second and choice texts exactly: a change of case, family or key,
// or an empty text in place of a missing one, makes the record a different one. The id plays no
// part.
TEST_F(LocalStoreTest, TheSameRecordHasTheSameTagNicknameAndFamilyWhateverItsId) {
    StoredRecord bare;
    bare.keyText = "Iris-04";
    insertAll({plant("Rose-01", "Climber", "Rosaceae"), bare});
    {
        // A row the list could not read still counts.
        SQLite::Database raw(databasePath().string(), SQLite::OPEN_READWRITE);
        // The row is written with raw SQL so that it carries an id the store did not assign.
        raw.exec("INSERT INTO StoredRecord (id, keyText, secondText, choiceText) "
                 "VALUES (-1099511627776, 'Tulip-05', 'Red', 'Liliaceae')");
    }
    const struct {
        StoredRecord asked;
        bool held = false;
    } cases[] = {
        {plant("Rose-01", "Climber", "Rosaceae"), true},
        {plant("Rose-01", "climber", "Rosaceae"), false},
        {plant("Rose-01", "Climber", "Liliaceae"), false},
        {plant("Rose-02", "Climber", "Rosaceae"), false},
        {plant("Rose-01", "", "Rosaceae"), false},
        {bare, true},
        {plant("Iris-04", "", ""), false},
        {plant("Tulip-05", "Red", "Liliaceae"), true},
    };
    LocalStore store;
    for (const auto& c : cases) {
        // The case index is taken from the element's position in the array.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(store.holdsSameRecord(c.asked), c.held);
    }
    // Stored once: what is held is not stored again, what is not is stored and then held.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "storing case " << (&c - cases));
        StoredRecord record = c.asked;
        // The id is reset so that the next two checks can tell whether storeOnce wrote a row and
        // returned its id.
        record.id = 0;
        EXPECT_EQ(store.storeOnce(record), !c.held);
        EXPECT_EQ(record.id != 0, !c.held) << "the id of a stored record comes back";
        EXPECT_TRUE(store.holdsSameRecord(c.asked));
        // Once a record has been stored or found, storing it again reports false.
        EXPECT_FALSE(store.storeOnce(record));
    }
}

TEST_F(LocalStoreTest, StoringOnceLeavesNoRoomForAnotherWriterBetweenTheCheckAndTheInsert) {
    insertAll({plant("Rose-01")});
    // Another program stores the same plant while the store waits for the write lock.
    SQLite::Database other(databasePath().string(), SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE takes the write lock, and the other program's Lily row stays uncommitted
    // while the store starts.
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO StoredRecord (keyText, secondText, choiceText) "
               "VALUES ('Lily-02', 'Tiger', 'Liliaceae')");
    int waits = 0;
    // The hook runs each time the store waits for the lock. It commits the other row on its first
    // call and returns false from its tenth call on.
    storePlatform().setLockWait([&] {
        if (waits++ == 0) {
            other.exec("COMMIT");
        }
        return waits < 10;
    });
    StoredRecord lily = plant("Lily-02", "Tiger", "Liliaceae");
    {
        LocalStore store;
        // storeOnce must look for the same record only after it holds the lock, so it finds the
        // row just committed and writes nothing.
        EXPECT_FALSE(store.storeOnce(lily)) << "stored beside the other program's row";
        store.close();
    }
    // The hook is cleared before the lambda's captures, `other` and `waits`, go out of scope.
    storePlatform().setLockWait(nullptr);
    EXPECT_GE(waits, 1) << "the store never waited for the other program";
    // Two rows remain: Rose and the other program's Lily, with no second Lily.
    EXPECT_EQ(listInNewStore().size(), 2u);
}

// Deleting the middle row must leave the first and last rows in their order and drop its key from
// lookup.
TEST_F(LocalStoreTest, ADeletedRecordIsGoneForTheNextStore) {
    auto inserted = insertAll({plant("Rose-01"), plant("Fern-02"), plant("Tulip-03")});
    {
        LocalStore store;
        EXPECT_EQ(store.deleteRecord(inserted[1]), 1);
        EXPECT_EQ(store.deleteRecord(inserted[1]), 0) << "deleting twice changes nothing";
        store.close();
    }
    auto listed = listInNewStore();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(fields(listed[0]), fields(inserted[0]));
    EXPECT_EQ(fields(listed[1]), fields(inserted[2]));
    LocalStore store;
    EXPECT_EQ(store.findRecord("Fern-02"), std::nullopt);
}

// updateRecord matches rows by id: the changed record rewrites one row, and an id that no row has
// changes nothing.
TEST_F(LocalStoreTest, UpdateRewritesOnlyTheRowOfTheSameId) {
    auto inserted = insertAll({plant("Rose-01"), plant("Fern-02")});
    StoredRecord changed = inserted[0];
    // Clearing a text to missing must be written as well.
    changed.secondText = std::nullopt;
    changed.choiceText = "Asteraceae";
    StoredRecord unknown = plant("Ghost-99");
    // The id is chosen beyond every stored id, so no row matches it.
    unknown.id = inserted[1].id + 100;
    {
        LocalStore store;
        EXPECT_EQ(store.updateRecord(changed), 1);
        EXPECT_EQ(store.updateRecord(unknown), 0);
        store.close();
    }
    auto listed = listInNewStore();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(fields(listed[0]), fields(changed));
    EXPECT_EQ(fields(listed[1]), fields(inserted[1]));
}

TEST_F(LocalStoreTest, AnIdOfADeletedRowIsNotGivenAgain) {
    // A record still shown on another screen must never address a newer row.
    auto inserted = insertAll({plant("Rose-01"), plant("Fern-02")});
    {
        LocalStore store;
        store.deleteRecord(inserted[1]);
        store.close();
    }
    // Fern-02 had the highest id when it was deleted, so a new id above it shows that freed ids
    // are not handed out again.
    auto next = insertAll({plant("Tulip-03")}).front();
    EXPECT_GT(next.id, inserted[1].id);
}

// close may be called any number of times, and once closed, each operation shown throws
// orm::Error.
TEST_F(LocalStoreTest, ClosingTwiceIsHarmlessAndAClosedStoreRefusesWork) {
    LocalStore store;
    store.close();
    EXPECT_NO_THROW(store.close());
    auto record = plant("Rose-01");
    EXPECT_THROW(store.insertRecord(record), orm::Error);
    EXPECT_THROW(store.listRecords(), orm::Error);
    EXPECT_THROW(store.findRecord("Rose-01"), orm::Error);
}

} // namespace
