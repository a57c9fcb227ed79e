/*
 * Tests the orm layer directly. Connection builds tables and indexes from a type's static
 * properties() list, inserts and changes rows, and hands out TableQuery objects that stack
 * filters, ordering, limits and counts; Transaction ties begin, commit and rollback to a scope.
 * Two record types unlike the application's exercise the mapping: Seedling has a member left out
 * of its description, and Label has no id and a column name that needs quoting. Where the point is
 * what reached disk, the file is read back through raw SQLiteCpp or a second connection. Later
 * tests cover scoped transactions and how a connection notices other writers and a replaced file.
 */
#include "support/AppDriver.hpp"

#include <orm/Connection.hpp>
#include <orm/Transaction.hpp>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// A record unlike the application's: an integer that is not the identity, and a member that
// is not described.
struct Seedling {
    std::int32_t id = 0;
    core::Text name;
    std::int32_t tray = 0;
    core::Text note;
    // scratch is left out of properties(), so sorting, filtering or indexing by it must throw
    // std::invalid_argument.
    std::int32_t scratch = 0;
    // The order of this list sets the column order, and the member listed as "id" becomes the
    // primary key.
    static const auto& properties() {
        using P = core::Property<Seedling>;
        static const std::array list{P{"id", &Seedling::id}, P{"name", &Seedling::name},
                                     P{"tray", &Seedling::tray}, P{"note", &Seedling::note}};
        return list;
    }
};

// No identity, and names that need quoting.
struct Label {
    core::Text text;
    static const auto& properties() {
        // The quotes in the name check that table, column and index names are quoted wherever they
        // appear in SQL.
        static const std::array list{core::Property<Label>{"say \"when\"", &Label::text}};
        return list;
    }
};

// Leaves id at 0 and note missing, so the database assigns the id and note is stored as missing.
Seedling seedling(std::string name, std::int32_t tray) {
    Seedling s;
    s.name = std::move(name);
    s.tray = tray;
    return s;
}

class OrmTest : public ::testing::Test {
protected:
    fs::path file() const { return folder.path() / "garden.db3"; }
    // Each test gets its own folder, so garden.db3 is new in every test.
    support::TempFolder folder;
    orm::Platform platform;
};

TEST_F(OrmTest, TheTableHasOneColumnPerPropertyInOrderAndTheIdIsTheKey) {
    orm::Connection connection(platform, file());
    // createTable returns 1 when it makes the table and 0 when the table already exists.
    EXPECT_EQ(connection.createTable<Seedling>(), 1);
    EXPECT_EQ(connection.createTable<Seedling>(), 0);
    connection.close();

    SQLite::Database database(file().string());
    SQLite::Statement columns(database, "PRAGMA table_info(\"Seedling\")");
    std::vector<std::string> described;
    while (columns.executeStep()) {
        // Each entry combines name, declared type and primary-key position; 32-bit integers map to
        // INTEGER and texts to TEXT.
        described.push_back(columns.getColumn(1).getString() + " " +
                            columns.getColumn(2).getString() + " " +
                            columns.getColumn(5).getString());
    }
    EXPECT_THAT(described, testing::ElementsAre("id INTEGER 1", "name TEXT 0", "tray INTEGER 0",
                                                "note TEXT 0"));
}

TEST_F(OrmTest, InsertAssignsTheIdAndRowsReadBackThroughTheDescription) {
    orm::Connection connection(platform, file());
    connection.createTable<Seedling>();
    std::vector<Seedling> planted{seedling("basil", 3), seedling("chives", -7),
                                  seedling("dill", std::numeric_limits<std::int32_t>::max())};
    planted[1].note = "north side";
    planted[2].id = 999; // never used: the database assigns ids
    for (auto& s : planted) {
        EXPECT_EQ(connection.insert(s), 1);
    }
    // The ids come from an empty table in insertion order, so they are 1, 2 and 3, and the 999 set
    // on the third record is replaced.
    EXPECT_EQ(planted[0].id, 1);
    EXPECT_EQ(planted[2].id, 3);

    // Sorting by tray puts chives, at -7, first and the largest int32 last, showing that both
    // extremes survive the round trip.
    auto listed = connection.table<Seedling>().orderBy(&Seedling::tray).toList();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].name, "chives");
    EXPECT_EQ(listed[0].note, "north side");
    EXPECT_EQ(listed[1].note, std::nullopt);
    EXPECT_EQ(listed[2].tray, std::numeric_limits<std::int32_t>::max());

    std::vector<std::string> byName;
    // A query can be iterated directly with a range-for, without calling toList.
    for (const auto& s : connection.table<Seedling>().orderBy(&Seedling::name)) {
        byName.push_back(*s.name);
    }
    EXPECT_THAT(byName, testing::ElementsAre("basil", "chives", "dill"));
}

TEST_F(OrmTest, OrderingByAMemberThatIsNotAPropertyIsRefused) {
    orm::Connection connection(platform, file());
    connection.createTable<Seedling>();
    EXPECT_THROW(connection.table<Seedling>().orderBy(&Seedling::scratch), std::invalid_argument);
}

TEST_F(OrmTest, WhereKeepsTheRowsHoldingEveryGivenValueAndFirstReadsOneOfThem) {
    orm::Connection connection(platform, file());
    connection.createTable<Seedling>();
    // The fourth name differs from "basil" only by case, and only chives has a note.
    std::vector<Seedling> planted{seedling("basil", 3), seedling("chives", 1), seedling("basil", 1),
                                  seedling("Basil", 1)};
    planted[1].note = "north side";
    for (auto& s : planted) {
        connection.insert(s);
    }
    auto ids = [](const std::vector<Seedling>& list) {
        std::vector<std::int32_t> ids;
        ids.reserve(list.size());
        for (const auto& s : list) {
            ids.push_back(s.id);
        }
        return ids;
    };
    auto table = connection.table<Seedling>();
    // Matching is exact and case-sensitive: the "Basil" row, id 4, is left out.
    EXPECT_THAT(ids(table.where(&Seedling::name, "basil").toList()), testing::ElementsAre(1, 3));
    EXPECT_THAT(ids(table.where(&Seedling::tray, 1).orderBy(&Seedling::name).toList()),
                testing::ElementsAre(4, 3, 2));
    EXPECT_THAT(ids(table.where(&Seedling::name, "basil").where(&Seedling::tray, 1).toList()),
                testing::ElementsAre(3));
    // A missing value as the filter matches rows whose note is missing, meaning every row except
    // chives.
    EXPECT_THAT(ids(table.where(&Seedling::note, std::nullopt).toList()),
                testing::ElementsAre(1, 3, 4));
    EXPECT_TRUE(table.where(&Seedling::name, "BASIL").toList().empty());

    // first() returns the first row in the query's order; with no match it returns nullopt.
    EXPECT_EQ(table.where(&Seedling::tray, 1).orderBy(&Seedling::name).first()->id, 4);
    EXPECT_EQ(table.where(&Seedling::name, "dill").first(), std::nullopt);
    EXPECT_THROW(table.where(&Seedling::scratch, 0), std::invalid_argument);
}

TEST_F(OrmTest, AnIndexIsMadeOnceOnTheColumnOfItsMember) {
    orm::Connection connection(platform, file());
    connection.createTable<Seedling>();
    connection.createTable<Label>();
    auto s = seedling("basil", 3);
    connection.insert(s);
    connection.createIndex(&Seedling::name);
    // Asking for the same index a second time neither throws nor makes a second index.
    connection.createIndex(&Seedling::name);
    connection.createIndex(&Label::text);
    EXPECT_THROW(connection.createIndex(&Seedling::scratch), std::invalid_argument);
    connection.close();

    SQLite::Database database(file().string());
    SQLite::Statement indexes(database, "SELECT name, tbl_name FROM sqlite_master WHERE type = "
                                        "'index' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    std::vector<std::string> found;
    while (indexes.executeStep()) {
        found.push_back(indexes.getColumn(0).getString() + " on " +
                        indexes.getColumn(1).getString());
    }
    // Index names are the table name, an underscore and the column name, with quotes kept as they
    // are.
    EXPECT_THAT(found,
                testing::ElementsAre("Label_say \"when\" on Label", "Seedling_name on Seedling"));
    SQLite::Statement rows(database, "SELECT count(*) FROM Seedling");
    ASSERT_TRUE(rows.executeStep());
    // Building indexes leaves the single inserted row in place.
    EXPECT_EQ(rows.getColumn(0).getInt(), 1);
}

// Ids 1 to 9 follow the order of `names`. Id 10 has no name, so name filters never match it.
TEST_F(OrmTest, RangesPrefixesLimitsCountsAndIdentitiesAskOnlyForWhatTheyName) {
    orm::Connection connection(platform, file());
    connection.createTable<Seedling>();
    // Ids 1 to 9; names around the edges of a prefix's range.
    const std::vector<std::string> names = {"Basil-1", "basil-2", "BASIL@", "basil[", "basil\xff",
                                            "basim",   "Basi",    "ba",     "mint"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto s = seedling(names[i], static_cast<std::int32_t>(i));
        connection.insert(s);
    }
    auto none = seedling("", 0);
    none.name.reset();
    connection.insert(none); // id 10, no name
    // Reads only the identity of each row, sorted by id, so each case compares an ordered list of
    // ids.
    const auto ids = [](const orm::TableQuery<Seedling>& query) {
        std::vector<std::int32_t> read;
        query.orderBy(&Seedling::id).readIdentities([&](std::int32_t id) { read.push_back(id); });
        return read;
    };
    const auto plants = connection.table<Seedling>();
    const struct {
        const char* why;
        orm::TableQuery<Seedling> query;
        std::vector<std::int32_t> found;
    } cases[] = {
        {"ids from 3 on, below 6", plants.within(&Seedling::id, 3, 6), {3, 4, 5}},
        {"an empty range", plants.within(&Seedling::id, 6, 6), {}},
        {"a prefix, byte for byte", plants.startingWith(&Seedling::name, "basil"), {2, 4, 5}},
        {"a prefix, either case",
         plants.startingWith(&Seedling::name, "BASIL", true),
         {1, 2, 3, 4, 5}},
        {"'@' is the last byte", plants.startingWith(&Seedling::name, "basil@", true), {3}},
        {"a prefix of 0xff bytes", plants.startingWith(&Seedling::name, "basil\xff"), {5}},
        {"no prefix: every name",
         plants.startingWith(&Seedling::name, ""),
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"a prefix and a range",
         plants.startingWith(&Seedling::name, "basil", true).within(&Seedling::id, 2, 5),
         {2, 3, 4}},
        {"at most two", plants.startingWith(&Seedling::name, "ba", true).limit(2), {1, 2}},
        {"walked in order",
         plants.startingWith(&Seedling::name, "basil", true).walkingInOrder().limit(1),
         {1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(c.query), c.found) << c.why;
        // count must agree with the rows read, and it honours the limit too: the "at most two"
        // case counts 2.
        EXPECT_EQ(c.query.count(), static_cast<std::int64_t>(c.found.size())) << c.why;
    }
    EXPECT_EQ(plants.count(), 10);
    // The range 8 to 11 reaches id 10, the last row, whose missing name reads back as nullopt.
    EXPECT_EQ(plants.within(&Seedling::id, 8, 11).toList().back().name, std::nullopt);

    // Through an index: only once the file has it.
    EXPECT_FALSE(connection.hasIndex(&Seedling::name, true));
    // throughIndex throws orm::Error while the file has no matching index.
    EXPECT_THROW(ids(plants.startingWith(&Seedling::name, "basil", true).throughIndex()),
                 orm::Error);
    connection.createIndex(&Seedling::name, true);
    EXPECT_TRUE(connection.hasIndex(&Seedling::name, true));
    // The flag given to createIndex and hasIndex must agree: an index made with true does not
    // count as the plain index.
    EXPECT_FALSE(connection.hasIndex(&Seedling::name));
    EXPECT_EQ(ids(plants.startingWith(&Seedling::name, "basil", true).throughIndex()),
              (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(OrmTest, AReadOnlyConnectionReadsAnExistingFileAndNeverWritesIt) {
    // Opening a file that does not exist read-only throws, and leaves no file behind.
    EXPECT_THROW(orm::Connection(platform, file(), orm::Opening::ReadOnly), orm::Error);
    EXPECT_FALSE(fs::exists(file())) << "a reader makes nothing";
    {
        orm::Connection writer(platform, file());
        writer.createTable<Seedling>();
        auto s = seedling("basil", 1);
        writer.insert(s);
    }
    orm::Connection reader(platform, file(), orm::Opening::ReadOnly);
    EXPECT_EQ(reader.table<Seedling>().count(), 1);
    auto s = seedling("mint", 2);
    try {
        reader.insert(s);
        ADD_FAILURE() << "a read-only connection wrote";
    } catch (const orm::Error& e) {
        // The refused write carries SQLite's message, which contains "readonly".
        EXPECT_THAT(e.what(), HasSubstr("readonly"));
    }
    EXPECT_EQ(reader.table<Seedling>().count(), 1);
}

TEST_F(OrmTest, ATypeWithoutIdIsStoredButCannotBeAddressed) {
    orm::Connection connection(platform, file());
    connection.createTable<Label>();
    Label label;
    label.text = "water daily";
    EXPECT_EQ(connection.insert(label), 1);
    auto listed = connection.table<Label>().toList();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].text, "water daily");
    // A type with no id has no way to name its row, so update and remove throw std::logic_error
    // instead of touching the table.
    EXPECT_THROW(connection.update(label), std::logic_error);
    EXPECT_THROW(connection.remove(label), std::logic_error);
}

TEST_F(OrmTest, SQLiteErrorsCarryTheirMessageAndTheFile) {
    {
        orm::Connection connection(platform, file());
        try {
            connection.table<Seedling>().toList();
            FAIL() << "a missing table was read";
        } catch (const orm::Error& e) {
            EXPECT_THAT(e.what(), HasSubstr("no such table: Seedling"));
            // The error text includes both SQLite's message and the path of the file.
            EXPECT_THAT(e.what(), HasSubstr(file().string()));
        }
    }
    const auto missing = folder.path() / "absent" / "none.db3";
    try {
        // Opening::Existing must neither create the file nor its missing folder, as the check
        // after the catch shows.
        orm::Connection connection(platform, missing, orm::Opening::Existing);
        FAIL() << "a missing file was opened without creating it";
    } catch (const orm::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("unable to open database file"));
    }
    EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(OrmTest, AnIntegerOutsideItsRangeIsAnErrorNotAWrappedNumber) {
    orm::Connection connection(platform, file());
    connection.createTable<Seedling>();
    {
        SQLite::Database raw(file().string(), SQLite::OPEN_READWRITE);
        // The tray value is beyond the int32 range, written through a raw connection that bypasses
        // the record type.
        raw.exec("INSERT INTO Seedling (name, tray) VALUES ('giant', 1099511627776)");
    }
    // Reading it back must throw instead of storing a truncated number in the int32 member.
    EXPECT_THROW(connection.table<Seedling>().toList(), orm::Error);
}

TEST_F(OrmTest, AnInsertWhoseIdentityDoesNotFitTheRecordSaysTheRowWasWritten) {
    orm::Connection connection(platform, file());
    connection.createTable<Seedling>();
    auto first = seedling("dill", 1);
    connection.insert(first);
    {
        SQLite::Database raw(file().string(), SQLite::OPEN_READWRITE);
        // sqlite_sequence keeps the last id that AUTOINCREMENT handed out; setting it to the int32
        // maximum forces the next id past the record's range.
        raw.exec("UPDATE sqlite_sequence SET seq = 2147483647 WHERE name = 'Seedling'");
    }
    auto beyond = seedling("giant", 2);
    // The row is written before the id is found not to fit, so the insert throws the specific
    // IdentityOutOfRange.
    EXPECT_THROW(connection.insert(beyond), orm::IdentityOutOfRange);
    // The record's id stays at 0, with no wrapped value written into it.
    EXPECT_EQ(beyond.id, 0) << "no wrapped identity";
    SQLite::Database raw(file().string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(raw.execAndGet("SELECT count(*) FROM Seedling WHERE name = 'giant'").getInt(), 1);

    // A write that fails wrote nothing, and says so by its kind.
    orm::Connection elsewhere(platform, folder.path() / "empty.db3");
    auto lost = seedling("fennel", 3);
    try {
        elsewhere.insert(lost);
        ADD_FAILURE() << "an insert into a missing table went through";
    } catch (const orm::IdentityOutOfRange&) {
        ADD_FAILURE() << "nothing was written";
    } catch (const orm::Error&) {
    }
}

TEST_F(OrmTest, AQueryBeingReadOutlivesTheClose) {
    orm::Connection connection(platform, file());
    connection.createTable<Seedling>();
    for (auto name : {"basil", "chives", "dill"}) {
        auto s = seedling(name, 1);
        connection.insert(s);
    }
    auto query = connection.table<Seedling>();
    // The iterator is taken before the close and must keep yielding all three rows after it.
    auto row = query.begin();
    connection.close();
    int count = 0;
    for (; row != query.end(); ++row) {
        ++count;
    }
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(connection.isOpen());
    // New queries on the closed connection throw.
    EXPECT_THROW(connection.table<Seedling>().toList(), orm::Error);
}

// ---- Transactions bound to a scope ----

class TransactionTest : public OrmTest {
protected:
    // A fresh connection and table for each test; the optional lets a test close the connection
    // and open it again.
    void SetUp() override {
        connection.emplace(platform, file());
        connection->createTable<Seedling>();
    }
    // The rows as another connection reads them: what was kept.
    int keptRows() const {
        // A separate connection sees only committed rows, so the count shows what a transaction
        // really kept.
        SQLite::Database other(file().string());
        return other.execAndGet("SELECT count(*) FROM Seedling").getInt();
    }
    void plant(const char* name) {
        auto s = seedling(name, 1);
        connection->insert(s);
    }
    std::optional<orm::Connection> connection;
};

TEST_F(TransactionTest, OnlyACommitKeepsWhatWasDone) {
    const struct {
        const char* ending;
        std::function<void(orm::Transaction&)> end;
        int kept;
    } cases[] = {
        {"committed", [](orm::Transaction& t) { t.commit(); }, 1},
        {"left without a commit", [](orm::Transaction&) {}, 0},
        {"left by an error", [](orm::Transaction&) { throw std::runtime_error("the work failed"); },
         0},
        {"rolled back", [](orm::Transaction& t) { t.rollBack(); }, 0},
    };
    // expected adds up across all cases because the file is never reset. For example, the
    // committed case adds 2 rows per begin mode plus 1 for dill, so 6 rows after both modes.
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        // Each way of ending is tried once with a deferred begin and once with an immediate begin.
        for (auto begin : {orm::Begin::Deferred, orm::Begin::Immediate}) {
            try {
                orm::Transaction writing(*connection, begin);
                plant("basil");
                plant("chives");
                // The exception leaves the scope before the catch, so only the Transaction
                // destructor can discard the two rows.
                c.end(writing);
            } catch (const std::runtime_error&) {
            }
            expected += 2 * c.kept;
            EXPECT_EQ(keptRows(), expected);
            // The connection is out of the transaction: a plain write is kept at once.
            plant("dill");
            ++expected;
            EXPECT_EQ(keptRows(), expected);
        }
    }
}

TEST_F(TransactionTest, AnImmediateOneHoldsTheWriteLockFromItsStart) {
    SQLite::Database other(file().string(), SQLite::OPEN_READWRITE);
    {
        // A deferred transaction that has only read holds no write lock.
        orm::Transaction reading(*connection, orm::Begin::Deferred);
        (void)connection->table<Seedling>().hasRows();
        other.exec("BEGIN IMMEDIATE"); // a reader leaves the write lock free
        other.exec("ROLLBACK");
    }
    orm::Transaction writing(*connection, orm::Begin::Immediate);
    // After an immediate begin, another connection cannot start writing until the commit.
    EXPECT_THROW(other.exec("BEGIN IMMEDIATE"), SQLite::Exception);
    writing.commit();
    EXPECT_NO_THROW(other.exec("BEGIN IMMEDIATE"));
    other.exec("ROLLBACK");

    // And a transaction that cannot begin says so, naming the file.
    other.exec("BEGIN IMMEDIATE");
    // A zero wait makes the blocked begin fail at once instead of waiting for the lock.
    orm::Connection impatient(platform, file(), orm::Opening::Existing,
                              std::chrono::milliseconds(0));
    try {
        orm::Transaction blocked(impatient, orm::Begin::Immediate);
        ADD_FAILURE() << "began under another connection's write lock";
    } catch (const orm::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("database is locked"));
        EXPECT_THAT(e.what(), HasSubstr(file().string()));
    }
    other.exec("ROLLBACK");
}

TEST_F(TransactionTest, WhatADeferredOneReadsIsOneStateOfTheFile) {
    connection->close();
    {
        SQLite::Database wal(file().string(), SQLite::OPEN_READWRITE);
        wal.exec("PRAGMA journal_mode=WAL"); // so that a writer can commit beside the reader
    }
    connection.emplace(platform, file());
    plant("basil");
    SQLite::Database other(file().string(), SQLite::OPEN_READWRITE);
    {
        orm::Transaction reading(*connection);
        EXPECT_EQ(connection->table<Seedling>().toList().size(), 1u);
        other.exec("INSERT INTO Seedling (name, tray) VALUES ('chives', 2)");
        // The reader still sees one row after the other connection's commit, because its
        // transaction reads a single state of the file.
        EXPECT_EQ(connection->table<Seedling>().toList().size(), 1u);
        reading.commit();
    }
    // Once the reading transaction ends, the new row is visible.
    EXPECT_EQ(connection->table<Seedling>().toList().size(), 2u);
}

TEST_F(TransactionTest, EndingOneOnAClosedConnectionIsHarmless) {
    auto writing = std::make_unique<orm::Transaction>(*connection, orm::Begin::Immediate);
    plant("basil");
    connection->close();
    // Committing after the close throws; destroying the transaction afterwards must not throw, and
    // the uncommitted basil row is lost.
    EXPECT_THROW(writing->commit(), orm::Error);
    EXPECT_NO_THROW(writing.reset());
    EXPECT_EQ(keptRows(), 0);
}

// ---- Which state of its file a connection reads ----

TEST_F(OrmTest, TheDataVersionMovesWithOtherConnectionsCommitsOnlyInEitherJournalMode) {
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        // Each journal mode starts from a new file.
        std::filesystem::remove(file());
        orm::Connection connection(platform, file());
        connection.createTable<Seedling>();
        SQLite::Database other(file().string(), SQLite::OPEN_READWRITE);
        // The mode is set through the other connection and stays on the file for both connections.
        other.exec(std::string("PRAGMA journal_mode=") + journal);

        auto version = connection.dataVersion();
        auto s = seedling("basil", 1);
        connection.insert(s);
        // The connection's own commit leaves its data version unchanged; only another connection's
        // commit moves it.
        EXPECT_EQ(connection.dataVersion(), version) << "its own commit";
        other.exec("INSERT INTO Seedling (name, tray) VALUES ('chives', 2)");
        EXPECT_NE(connection.dataVersion(), version) << "another connection's commit";
        version = connection.dataVersion();
        EXPECT_EQ(connection.dataVersion(), version) << "nothing committed since";
    }
}

// hasMoved turns true only when the path no longer leads to the file the connection opened, that
// is, after a rename over it or a removal. Writes through another connection do not count.
TEST_F(OrmTest, AConnectionTellsWhenItsFileIsNoLongerTheOneAtItsPath) {
    const struct {
        const char* what;
        std::function<void()> change;
        bool moved;
    } cases[] = {
        {"written by another connection",
         [&] {
             SQLite::Database other(file().string(), SQLite::OPEN_READWRITE);
             other.exec("INSERT INTO Seedling (name) VALUES ('dill')");
         },
         false},
        {"another file moved over it",
         [&] {
             const auto copy = folder.path() / "copy.db3";
             std::filesystem::copy_file(file(), copy);
             // The rename puts a different file at the same path, even though its contents are
             // identical.
             std::filesystem::rename(copy, file());
         },
         true},
        {"removed", [&] { std::filesystem::remove(file()); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file());
        orm::Connection connection(platform, file());
        connection.createTable<Seedling>();
        EXPECT_FALSE(connection.hasMoved());
        c.change();
        EXPECT_EQ(connection.hasMoved(), c.moved);
    }
}

} // namespace
