// Finding a record by its key text is a question to SQLite, answered through an index of the
// key texts; the answers must stay those of the scan it replaced: the first record by id whose
// key text is the given text, byte for byte.
#include "StoreSandbox.hpp"

#include <core/OffLoop.hpp>
#include <records/LocalStore.hpp>
#include <records/Register.hpp>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using records::LocalStore;
using records::StoredRecord;
using storetest::fields;
using storetest::plant;
using namespace std::string_literals;

// The table as the application made it before the key texts had an index.
constexpr const char* TableBeforeTheIndex =
    "CREATE TABLE \"StoredRecord\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
    "\"keyText\" TEXT, \"secondText\" TEXT, \"choiceText\" TEXT, \"extraText1\" TEXT, "
    "\"extraText2\" TEXT, \"extraText3\" TEXT, \"extraText4\" TEXT)";

class FindByKeyTest : public storetest::StoreSandbox {
protected:
    // The scan that findRecord used to be: every record in id order, compared in C++.
    static std::optional<StoredRecord> scanFor(const core::Text& key) {
        LocalStore store;
        for (auto& record : store.listRecords()) {
            if (record.keyText == key) {
                return record;
            }
        }
        return std::nullopt;
    }

    static void expectSameAnswersAsTheScan(const std::vector<core::Text>& keys) {
        for (const auto& key : keys) {
            SCOPED_TRACE(key ? "\"" + *key + "\"" : "<missing>");
            const auto expected = scanFor(key);
            LocalStore store;
            const auto found = store.findRecord(key);
            ASSERT_EQ(found.has_value(), expected.has_value());
            if (found) {
                EXPECT_EQ(fields(*found), fields(*expected));
            }
        }
    }

    // Every index of the table, as "name: column, ...".
    static std::vector<std::string> indexes() {
        SQLite::Database database(databasePath().string());
        SQLite::Statement list(database, "SELECT name FROM pragma_index_list('StoredRecord')");
        std::vector<std::string> found;
        while (list.executeStep()) {
            const std::string name = list.getColumn(0).getString();
            SQLite::Statement columns(database, "SELECT name FROM pragma_index_info(?)");
            columns.bind(1, name);
            std::string described = name + ":";
            while (columns.executeStep()) {
                described += " " + columns.getColumn(0).getString();
            }
            found.push_back(described);
        }
        return found;
    }

    // Every stored value with its storage class, and the next id, exactly as in the file.
    static std::vector<std::string> storedRows() {
        SQLite::Database database(databasePath().string());
        SQLite::Statement rows(database, "SELECT * FROM \"StoredRecord\" ORDER BY rowid");
        std::vector<std::string> found;
        while (rows.executeStep()) {
            std::string row;
            for (int i = 0; i < rows.getColumnCount(); ++i) {
                const auto column = rows.getColumn(i);
                row += std::to_string(column.getType()) + ":" + column.getString() + "|";
            }
            found.push_back(row);
        }
        SQLite::Statement next(database, "SELECT seq FROM sqlite_sequence");
        found.push_back(next.executeStep() ? "seq " + next.getColumn(0).getString() : "no seq");
        return found;
    }

    // A database file made before the index, holding rows that its tests look for.
    static void makeDatabaseBeforeTheIndex() {
        std::filesystem::create_directories(databaseFolder());
        SQLite::Database database(databasePath().string(),
                                  SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        database.exec(TableBeforeTheIndex);
        SQLite::Statement insert(database, "INSERT INTO \"StoredRecord\" (\"keyText\", "
                                           "\"secondText\", \"extraText2\") VALUES (?, ?, ?)");
        const struct {
            core::Text key, second, extra;
        } rows[] = {{"Rose-01", "Gloria", std::nullopt},
                    {"rose-01", std::nullopt, ""},
                    {"Rose-01", "second", "kept"},
                    {std::nullopt, "no tag", std::nullopt},
                    {"nul\0inside"s, "bytes", "\n"}};
        for (const auto& row : rows) {
            int index = 1;
            for (const auto& value : {row.key, row.second, row.extra}) {
                value ? insert.bind(index, *value) : insert.bind(index);
                ++index;
            }
            insert.exec();
            insert.reset();
        }
        database.exec("DELETE FROM \"StoredRecord\" WHERE \"secondText\" = 'Gloria'");
    }
};

TEST_F(FindByKeyTest, AnswersAsTheScanDidForDuplicatesCaseDifferencesAndAbsentTexts) {
    std::vector<StoredRecord> records{plant("Rose-01", "first"),
                                      plant("rose-01"),
                                      plant("ROSE-01"),
                                      plant("Rose-01", "again"),
                                      plant(""),
                                      plant(std::nullopt, "untagged"),
                                      plant(std::nullopt),
                                      plant("Ros\xc3\xa9"),
                                      plant("Rose\xcc\x81"),
                                      plant("Rose-01 "),
                                      plant("tag\0x"s),
                                      plant("tag"),
                                      plant("Fern-02", "later"),
                                      plant("%"),
                                      plant("Rose-01' OR '1'='1")};
    {
        LocalStore store;
        for (auto& record : records) {
            store.insertRecord(record);
        }
        // The first "ROSE-01" goes and an earlier row takes a later row's key: the answer is
        // the earlier id, wherever the rows sit in the index.
        store.deleteRecord(records[2]);
        records[1].keyText = "Fern-02";
        store.updateRecord(records[1]);
        store.close();
    }
    expectSameAnswersAsTheScan({"Rose-01",
                                "rose-01",
                                "ROSE-01",
                                "Rose-01 ",
                                " Rose-01",
                                "Rose-0",
                                "rose",
                                "",
                                std::nullopt,
                                "Ros\xc3\xa9",
                                "Rose\xcc\x81",
                                "Rose",
                                "tag\0x"s,
                                "tag\0"s,
                                "tag",
                                "Fern-02",
                                "fern-02",
                                "%",
                                "_",
                                "*",
                                "Rose-01' OR '1'='1",
                                "Tulip-03"});
    LocalStore store;
    EXPECT_EQ(store.findRecord("Fern-02")->id, records[1].id);
    EXPECT_EQ(store.findRecord("Rose-01")->secondText, "first");
    EXPECT_EQ(store.findRecord("ROSE-01"), std::nullopt);
}

TEST_F(FindByKeyTest, ANewDatabaseHasTheIndexFromItsFirstUse) {
    {
        LocalStore store;
        store.close();
    }
    EXPECT_THAT(indexes(), testing::UnorderedElementsAre("StoredRecord_keyText: keyText",
                                                         "StoredRecord_keyText_nocase: keyText"));
    {
        LocalStore again;
        again.close();
    }
    EXPECT_THAT(indexes(), testing::UnorderedElementsAre("StoredRecord_keyText: keyText",
                                                         "StoredRecord_keyText_nocase: keyText"));
}

TEST_F(FindByKeyTest, ADatabaseMadeBeforeTheIndexGetsItOffTheUiThreadWithItsRowsUnchanged) {
    makeDatabaseBeforeTheIndex();
    const auto before = storedRows();
    ASSERT_TRUE(indexes().empty());
    // The worker is held: what the store opens without is made there, never on the UI thread.
    std::promise<void> release;
    auto held = core::offLoop<int>([released = release.get_future().share()] {
        released.wait();
        return 0;
    });
    {
        LocalStore store;
        EXPECT_TRUE(indexes().empty());
        // Finding and type-ahead answer without them meanwhile.
        EXPECT_EQ(store.findRecord("Rose-01")->secondText, "second");
        EXPECT_EQ(records::Register::ofLaunch().firstIdStartingWith("ROSE", 0, 100), 2);
        store.close();
    }
    release.set_value();
    ASSERT_TRUE(core::UiLoop::runUntilIdle());
    EXPECT_THAT(indexes(), testing::UnorderedElementsAre("StoredRecord_keyText: keyText",
                                                         "StoredRecord_keyText_nocase: keyText"));
    EXPECT_EQ(storedRows(), before);
    expectSameAnswersAsTheScan({"Rose-01", "rose-01", "nul\0inside"s, "nul", std::nullopt, ""});
    LocalStore store;
    EXPECT_EQ(store.findRecord("Rose-01")->secondText, "second");
}

TEST_F(FindByKeyTest, ALaunchEndingWhileTheIndexIsMadeStopsItBeforeTheFileCanGo) {
    makeDatabaseBeforeTheIndex();
    const auto before = storedRows();
    // Another program holds the write lock: the making waits for it when the launch ends.
    SQLite::Database other(databasePath().string(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    std::promise<void> waiting;
    bool told = false; // the worker's only
    storePlatform().setLockWait([&] {
        if (!told) {
            told = true;
            waiting.set_value();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true; // for as long as it is not stopped
    });
    { LocalStore store; }
    ASSERT_EQ(waiting.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    // The launch ends as a test's or the application's does; the making has stopped by then.
    core::UiLoop::reset();
    toolkit::DependencyLookup::clear();
    other.exec("ROLLBACK");
    EXPECT_TRUE(indexes().empty());
    EXPECT_EQ(storedRows(), before);

    // The next launch on a new file in the same place finds it sound.
    std::filesystem::remove_all(databaseFolder());
    app::registerPlatformServices();
    {
        LocalStore store;
        auto rose = plant("Rose-09");
        store.insertRecord(rose);
        ASSERT_TRUE(core::UiLoop::runUntilIdle());
        EXPECT_EQ(store.findRecord("Rose-09")->id, rose.id);
    }
    SQLite::Database database(databasePath().string());
    EXPECT_EQ(database.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

TEST_F(FindByKeyTest, AChangeWhileTheIndexIsMadeIsKeptFirstAndTheIndexMadeAfterIt) {
    makeDatabaseBeforeTheIndex();
    // Another program reads: the making has written the index and waits, holding the file's
    // write lock, for the reader to let go, as a making of seconds on a large file holds it.
    SQLite::Database other(databasePath().string(), SQLite::OPEN_READONLY);
    other.exec("BEGIN");
    (void)other.execAndGet("SELECT count(*) FROM \"StoredRecord\"");
    const auto uiThread = std::this_thread::get_id();
    std::promise<void> makingWaits;
    std::atomic<bool> told = false;
    int storeWaits = 0;
    storePlatform().setLockWait([&] {
        if (std::this_thread::get_id() != uiThread) {
            if (!told.exchange(true)) {
                makingWaits.set_value();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true; // for as long as it is not stopped
        }
        // The store's own wait: the reader lets go at once; a lock still held after that is
        // the making's.
        if (storeWaits++ == 0) {
            other.exec("COMMIT");
        }
        return storeWaits < 200;
    });
    LocalStore store;
    ASSERT_EQ(makingWaits.get_future().wait_for(std::chrono::seconds(30)),
              std::future_status::ready);
    // The making started again after the change waits behind this.
    std::promise<void> release;
    auto held = core::offLoop<int>([released = release.get_future().share()] {
        released.wait();
        return 0;
    });

    auto tulip = plant("Tulip-03");
    EXPECT_EQ(store.insertRecord(tulip), 1);
    EXPECT_TRUE(indexes().empty()) << "the change was kept before the index";
    release.set_value();
    ASSERT_TRUE(core::UiLoop::runUntilIdle());
    storePlatform().setLockWait(nullptr);
    EXPECT_THAT(indexes(), testing::UnorderedElementsAre("StoredRecord_keyText: keyText",
                                                         "StoredRecord_keyText_nocase: keyText"));
    EXPECT_EQ(store.findRecord("Tulip-03")->id, tulip.id);
    store.close();
}

TEST_F(FindByKeyTest, ADatabaseThatCannotTakeTheIndexYetIsStillReadAndSearched) {
    makeDatabaseBeforeTheIndex();
    const auto before = storedRows();
    {
        // Another program is writing: the index waits, the plants do not.
        SQLite::Database other(databasePath().string(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN IMMEDIATE");
        LocalStore store;
        EXPECT_EQ(store.listRecords().size(), 4u);
        auto found = store.findRecord("Rose-01");
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->secondText, "second");
        store.close();
        ASSERT_TRUE(core::UiLoop::runUntilIdle()); // the making gives up
        other.exec("ROLLBACK");
    }
    EXPECT_TRUE(indexes().empty());
    {
        LocalStore store;
        store.close();
    }
    ASSERT_TRUE(core::UiLoop::runUntilIdle());
    EXPECT_THAT(indexes(), testing::UnorderedElementsAre("StoredRecord_keyText: keyText",
                                                         "StoredRecord_keyText_nocase: keyText"));
    EXPECT_EQ(storedRows(), before);
}

} // namespace
