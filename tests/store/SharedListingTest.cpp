// The listing of the register that screens share: read whole once, the same while the file has
// not changed, brought up to date by this process's own changes (sharing the chunks they did not
// touch), and read whole again after any other change. Whatever happened, it lists exactly what
// listRecords lists at that moment.
#include "StoreSandbox.hpp"

#include "support/StoreFill.hpp"

#include <core/Flow.hpp>
#include <core/UiLoop.hpp>
#include <orm/Error.hpp>
#include <records/LocalStore.hpp>
#include <records/RecordListing.hpp>
#include <records/Register.hpp>
#include <register_listing/RegisterSources.hpp>

#include <toolkit/Application.hpp>
#include <toolkit/RowList.hpp>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using records::LocalStore;
using records::RecordListing;
using records::StoredRecord;
using storetest::fields;
using storetest::plant;

// The record at `index` of `listing` as the register reads it now.
StoredRecord recordAt(const RecordListing& listing, std::size_t index) {
    return *records::Register::ofLaunch().recordAt(listing, index);
}

class SharedListingTest : public storetest::StoreSandbox {
protected:
    // The listing a view shows once the loop has run: one opened, or one the file had moved on
    // from, is replaced by the whole one of the file by then.
    std::shared_ptr<const RecordListing> listShared() {
        LocalStore store;
        auto listing = store.listShared();
        store.close();
        EXPECT_TRUE(core::UiLoop::runUntilIdle());
        return records::Register::ofLaunch().latest();
    }
    // The listing lists exactly what listRecords lists now.
    void expectListsAsAFullRead(const RecordListing& listing) {
        LocalStore store;
        const auto listed = store.listRecords();
        store.close();
        ASSERT_EQ(listing.count(), listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            ASSERT_EQ(fields(recordAt(listing, i)), fields(listed[i])) << "at " << i;
        }
    }
    void inStore(const std::function<void(LocalStore&)>& work) {
        LocalStore store;
        work(store);
        store.close();
    }
    void inDatabase(const std::string& sql) {
        SQLite::Database database(databasePath().string(), SQLite::OPEN_READWRITE);
        database.exec(sql);
    }
};

TEST_F(SharedListingTest, EveryStoreSharesOneListingUntilTheFileChanges) {
    inStore([](LocalStore&) {}); // the file and its table
    support::appendPlants(databasePath(), 3000);
    const auto first = listShared();
    expectListsAsAFullRead(*first);
    EXPECT_EQ(listShared(), first) << "unchanged: the same listing";

    StoredRecord lily = plant("LILY-1", "Tiger", "Liliaceae");
    const struct {
        const char* name;
        std::function<void()> change;
        bool sharesFirstChunk; // brought up to date from this process's own changes
    } cases[] = {
        {"a plant stored", [&] { inStore([&](LocalStore& s) { s.insertRecord(lily); }); }, true},
        {"a plant updated",
         [&] {
             lily.secondText = std::nullopt;
             inStore([&](LocalStore& s) { s.updateRecord(lily); });
         },
         true},
        {"a plant removed", [&] { inStore([&](LocalStore& s) { s.deleteRecord(lily); }); }, true},
        {"the first plant removed",
         [&] {
             inStore([&](LocalStore& s) {
                 auto first = s.findRecord(support::fillTag(1));
                 s.deleteRecord(*first);
             });
         },
         false},
        {"two stores, three changes",
         [&] {
             inStore([&](LocalStore& s) {
                 StoredRecord a = plant("A"), b = plant("B");
                 s.insertRecord(a);
                 s.insertRecord(b);
                 s.deleteRecord(a);
             });
             inStore([&](LocalStore& s) {
                 StoredRecord c = plant("C");
                 s.insertRecord(c);
             });
         },
         true},
        {"removing what is not there",
         [&] { inStore([&](LocalStore& s) { s.deleteRecord(lily); }); }, true},
        {"plants written by another program", [&] { support::appendPlants(databasePath(), 2); },
         false},
        {"a plant removed by another program",
         [&] { inDatabase("DELETE FROM \"StoredRecord\" WHERE id = 7"); }, false},
        {"a change of its own, then another program's",
         [&] {
             StoredRecord d = plant("D");
             inStore([&](LocalStore& s) { s.insertRecord(d); });
             inDatabase("UPDATE \"StoredRecord\" SET \"secondText\" = 'x' WHERE id = 8");
         },
         false},
    };
    auto before = first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const auto after = listShared();
        expectListsAsAFullRead(*after);
        EXPECT_EQ(listShared(), after);
        EXPECT_EQ(after->sharesIdsWith(*before, 0), c.sharesFirstChunk);
        before = after;
    }
}

TEST_F(SharedListingTest, AFileWrittenAnewInThePlaceOfTheOldIsReadWhole) {
    inStore([](LocalStore& s) {
        StoredRecord rose = plant("ROSE-1");
        s.insertRecord(rose);
    });
    const auto old = listShared();
    ASSERT_EQ(old->count(), 1u);
    // The same number of changes in a new file, which may well get the old one's inode.
    std::filesystem::remove(databasePath());
    inStore([](LocalStore& s) {
        StoredRecord fern = plant("FERN-1");
        s.insertRecord(fern);
    });
    const auto anew = listShared();
    expectListsAsAFullRead(*anew);
    EXPECT_EQ(recordAt(*anew, 0).keyText, "FERN-1");
}

TEST_F(SharedListingTest, ARowWhosePlantAnotherProgramRemovedShowsItsIdAlone) {
    std::vector<std::int32_t> ids;
    inStore([&](LocalStore& s) {
        for (auto tag : {"ROSE-1", "FERN-2", "IRIS-3"}) {
            StoredRecord record = plant(tag);
            s.insertRecord(record);
            ids.push_back(record.id);
        }
    });
    const auto held = listShared();
    inDatabase("DELETE FROM \"StoredRecord\" WHERE id = " + std::to_string(ids[1]));
    // The next listing reads the file anew and no longer lists it.
    const auto anew = listShared();
    expectListsAsAFullRead(*anew);
    // The listing a screen still holds keeps its rows in place, and reads what the file holds
    // now: the plant gone shows nothing but its id, never a row the file does not hold.
    ASSERT_EQ(held->count(), 3u);
    const auto gone = recordAt(*held, 1);
    EXPECT_EQ(gone.id, ids[1]);
    EXPECT_FALSE(gone.keyText.has_value());
    EXPECT_EQ(recordAt(*held, 2).keyText, "IRIS-3");
}

// ---- Never stale, whatever writes the file ----

// The rows as SELECT ... ORDER BY id reads them on the file, past the application.
std::vector<StoredRecord> selectedRows(const std::filesystem::path& file) {
    SQLite::Database raw(file.string(), SQLite::OPEN_READONLY);
    SQLite::Statement select(raw,
                             "SELECT id, keyText, secondText, choiceText, extraText1, "
                             "extraText2, extraText3, extraText4 FROM StoredRecord ORDER BY id");
    std::vector<StoredRecord> rows;
    while (select.executeStep()) {
        auto& row = rows.emplace_back();
        row.id = select.getColumn(0).getInt();
        core::Text* texts[] = {&row.keyText,    &row.secondText, &row.choiceText, &row.extraText1,
                               &row.extraText2, &row.extraText3, &row.extraText4};
        for (int i = 0; i < 7; ++i) {
            const auto column = select.getColumn(i + 1);
            if (!column.isNull()) {
                *texts[i] = column.getString();
            }
        }
    }
    return rows;
}

enum class Journal { Rollback, Wal };

class FreshListingTest : public SharedListingTest, public ::testing::WithParamInterface<Journal> {
protected:
    void SetUp() override {
        SharedListingTest::SetUp();
        inStore([](LocalStore& s) {
            for (auto tag : {"ROSE-1", "FERN-2", "IRIS-3"}) {
                StoredRecord record = plant(tag);
                s.insertRecord(record);
            }
        });
        // Past one leaf of ids, so that a listing brought along shares its first one.
        support::appendPlants(databasePath(), static_cast<int>(RecordListing::LeafIds) + 10);
        // As another tool would leave the file.
        inDatabase(GetParam() == Journal::Wal ? "PRAGMA journal_mode=WAL"
                                              : "PRAGMA journal_mode=DELETE");
        other.emplace(databasePath().string(), SQLite::OPEN_READWRITE);
        // It waits out a reader's lock (the store's worker reading ahead), as programs do.
        other->setBusyTimeout(5000);
    }
    void TearDown() override {
        storePlatform().setLockWait(nullptr);
        other.reset();
        SharedListingTest::TearDown();
    }
    // The next listing equals SELECT ... ORDER BY id on the file.
    std::shared_ptr<const RecordListing> expectFresh() {
        auto listing = listShared();
        const auto rows = selectedRows(databasePath());
        EXPECT_EQ(listing->count(), rows.size());
        for (std::size_t i = 0; i < std::min(listing->count(), rows.size()); ++i) {
            EXPECT_EQ(fields(recordAt(*listing, i)), fields(rows[i])) << "at " << i;
        }
        return listing;
    }

    // Another program's connection to the file, kept open as such a program would.
    std::optional<SQLite::Database> other;
};

TEST_P(FreshListingTest, AfterAnyoneWritesTheNextListingIsTheFileAsItIs) {
    StoredRecord lily = plant("LILY-4", "Tiger", "Liliaceae");
    const struct {
        const char* name;
        std::function<void()> change;
        bool broughtAlong; // this process's own change: the listing is not read whole again
    } cases[] = {
        {"another program stores a plant",
         [&] { other->exec("INSERT INTO StoredRecord (keyText) VALUES ('TULIP-5')"); }, false},
        {"another program renames one",
         [&] { other->exec("UPDATE StoredRecord SET secondText = 'x' WHERE keyText = 'FERN-2'"); },
         false},
        {"another program removes one",
         [&] { other->exec("DELETE FROM StoredRecord WHERE keyText = 'TULIP-5'"); }, false},
        {"this process stores one", [&] { inStore([&](LocalStore& s) { s.insertRecord(lily); }); },
         true},
        {"this process renames one",
         [&] {
             lily.secondText = "Easter";
             inStore([&](LocalStore& s) { s.updateRecord(lily); });
         },
         true},
        {"this process removes one", [&] { inStore([&](LocalStore& s) { s.deleteRecord(lily); }); },
         true},
        {"another program, then this process",
         [&] {
             other->exec("INSERT INTO StoredRecord (keyText) VALUES ('ASTER-6')");
             StoredRecord dahlia = plant("DAHLIA-7");
             inStore([&](LocalStore& s) { s.insertRecord(dahlia); });
         },
         false},
        {"this process, then another program",
         [&] {
             StoredRecord moss = plant("MOSS-8");
             inStore([&](LocalStore& s) { s.insertRecord(moss); });
             other->exec("DELETE FROM StoredRecord WHERE keyText = 'ASTER-6'");
         },
         false},
        {"this process stores the same plant once, twice",
         [&] {
             inStore([&](LocalStore& s) {
                 StoredRecord fern = plant("FERN-9");
                 StoredRecord again = fern;
                 s.storeOnce(fern);
                 s.storeOnce(again);
             });
         },
         true},
    };
    auto before = expectFresh();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const auto after = expectFresh();
        EXPECT_EQ(listShared(), after) << "unchanged since: the same listing";
        EXPECT_EQ(after->sharesIdsWith(*before, 0), c.broughtAlong);
        before = after;
    }
}

TEST_P(FreshListingTest, AWriterThatCommitsWhileThisProcessWaitsToInsertIsListed) {
    expectFresh();
    // The other program holds the write lock with a plant not yet committed, and commits it
    // at the moment the application's insert finds the lock held, before the insert is made.
    other->exec("BEGIN IMMEDIATE");
    other->exec("INSERT INTO StoredRecord (keyText) VALUES ('TULIP-5')");
    int waits = 0;
    storePlatform().setLockWait([&] {
        if (waits++ == 0) {
            other->exec("COMMIT");
        }
        return waits < 10;
    });
    StoredRecord lily = plant("LILY-4");
    inStore([&](LocalStore& s) { s.insertRecord(lily); });
    storePlatform().setLockWait(nullptr);
    ASSERT_GE(waits, 1) << "the insert never waited for the other program";
    const auto listing = expectFresh();
    EXPECT_EQ(recordAt(*listing, listing->count() - 2).keyText, "TULIP-5");
}

TEST_P(FreshListingTest, AFileMovedOverTheOldOneIsReadWhole) {
    const auto first = expectFresh();
    // A copy of the file with one nickname changed in place, moved over the old one: the old
    // file itself never changes.
    const auto copy = databaseFolder() / "copy.db3";
    other->exec("VACUUM INTO '" + copy.string() + "'");
    // Nothing of the old file is left in a write-ahead log to be read with the new one.
    other->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    {
        SQLite::Database edit(copy.string(), SQLite::OPEN_READWRITE);
        edit.exec("UPDATE StoredRecord SET secondText = 'Moved' WHERE keyText = 'ROSE-1'");
    }
    std::filesystem::rename(copy, databasePath());
    const auto moved = expectFresh();
    EXPECT_EQ(recordAt(*moved, 0).secondText, "Moved");
    // And a change after it is made to the new file and listed.
    StoredRecord lily = plant("LILY-4");
    inStore([&](LocalStore& s) { s.insertRecord(lily); });
    EXPECT_EQ(expectFresh()->count(), first->count() + 1);
}

TEST_P(FreshListingTest, AListingOpensAtOnceAndIsMadeWholeOnlyOfTheStateItShows) {
    const struct {
        const char* name;
        std::function<void()> meanwhile; // while the rest of its ids are read
        bool madeWhole;
    } cases[] = {
        {"nothing changes", [] {}, true},
        {"another program stores a plant",
         [&] { other->exec("INSERT INTO StoredRecord (keyText) VALUES ('TULIP-5')"); }, false},
        {"this process stores one",
         [&] {
             inStore([](LocalStore& s) {
                 StoredRecord moss = plant("MOSS-6");
                 s.insertRecord(moss);
             });
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A launch's first listing is read anew, so it opens.
        relaunch();
        toolkit::Window window;
        window.showAsKey();
        LocalStore store;
        const auto opening = store.listShared();
        store.close();
        ASSERT_FALSE(opening->isWhole());
        const auto rows = selectedRows(databasePath());
        ASSERT_EQ(opening->count(), rows.size());
        // A list on the page a person sees, showing rows past the ids held.
        auto page = std::make_unique<toolkit::Page>();
        auto made = std::make_unique<toolkit::RowList>();
        auto& list = *made;
        page->setContent(std::move(made));
        list.setItemSource(screens::registerItems(opening));
        list.showRows(static_cast<int>(RecordListing::LeafIds), 4);
        (void)window.modalStack().present(std::move(page));
        // The ids of the records the shown rows hold (0: none), and those they should hold: the
        // records the listing can read now.
        const auto shownIds = [&list] {
            std::vector<std::int32_t> ids;
            for (const auto& row : list.rows()) {
                const auto* record = row->item().as<StoredRecord>();
                ids.push_back(record ? record->id : 0);
            }
            return ids;
        };
        const auto readyIds = [&] {
            std::vector<std::int32_t> ids;
            for (const auto& row : list.rows()) {
                const auto at = static_cast<std::size_t>(row->index());
                ids.push_back(at < opening->readyCount() ? rows[at].id : 0);
            }
            return ids;
        };
        const std::size_t all[] = {0, RecordListing::PageRecords - 1, RecordListing::LeafIds,
                                   rows.size() - 1};
        // The count and the first page as SELECT reads them; the rows past the ids held wait
        // for the rest of the ids, read of nothing on the UI thread.
        for (const auto at : all) {
            const bool held = at < RecordListing::LeafIds;
            EXPECT_EQ(fields(recordAt(*opening, at)), fields(held ? rows[at] : StoredRecord()))
                << at;
        }
        EXPECT_EQ(shownIds(), readyIds());
        EXPECT_EQ(shownIds().back(), 0) << "shown empty until the rest of the ids come";

        c.meanwhile();
        ASSERT_TRUE(core::UiLoop::runUntilIdle());
        // A snapshot never changes: the opening one still holds only its first ids.
        EXPECT_FALSE(opening->isWhole());
        EXPECT_EQ(opening->readyCount(), RecordListing::LeafIds);
        EXPECT_EQ(opening->indexOf(rows.back().id), std::nullopt);
        // The whole listing took its place, and the list shows it: of the same state when
        // nothing wrote meanwhile; otherwise of the state before or after the write, whichever
        // its read met, never a mix. Every row is read by its id.
        const auto whole = records::Register::ofLaunch().latest();
        ASSERT_TRUE(whole && whole->isWhole());
        const auto now = selectedRows(databasePath());
        const auto& of = whole->count() == rows.size() ? rows : now;
        ASSERT_EQ(whole->count(), of.size());
        std::vector<std::int32_t> expected;
        for (const auto& row : list.rows()) {
            expected.push_back(of.at(static_cast<std::size_t>(row->index())).id);
        }
        EXPECT_EQ(shownIds(), expected) << "the list took the whole listing";
        for (const auto at : {std::size_t{0}, RecordListing::LeafIds, of.size() - 1}) {
            EXPECT_EQ(whole->idAt(at), of[at].id) << "at " << at;
            EXPECT_EQ(whole->indexOf(of[at].id), at);
        }
        // Of the state it shows, it is the listing every store hands out; otherwise the next is
        // read anew.
        const auto next = expectFresh();
        EXPECT_EQ(next == whole, c.madeWhole);
        EXPECT_TRUE(next->isWhole());
    }
}

TEST_P(FreshListingTest, AListingReadAheadIsKeptOnlyWhenNothingWroteTheFileMeanwhile) {
    const struct {
        const char* name;
        std::function<void()> meanwhile; // while the count and first ids are read
        bool kept;
    } cases[] = {
        {"nothing changes", [] {}, true},
        {"another program stores a plant",
         [&] { other->exec("INSERT INTO StoredRecord (keyText) VALUES ('TULIP-5')"); }, false},
        {"another program removes the first plant",
         [&] { other->exec("DELETE FROM StoredRecord WHERE keyText = 'ROSE-1'"); }, false},
    };
    // It writes once the read it meets is done, as a program that waits on the lock does.
    other->setBusyTimeout(10'000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Another program's write: the next listing is read anew.
        other->exec("UPDATE StoredRecord SET extraText4 = coalesce(extraText4, '') || 'x' "
                    "WHERE keyText = 'FERN-2'");
        []() -> core::Flow { co_await records::Register::ofLaunch().readAhead(); }();
        c.meanwhile();
        ASSERT_TRUE(core::UiLoop::runUntilIdle());
        if (c.kept) {
            // Read ahead and made whole meanwhile: a store hands it out at once.
            LocalStore store;
            EXPECT_TRUE(store.listShared()->isWhole());
        }
        expectFresh();
    }
}

TEST_P(FreshListingTest,
       AfterAnotherProgramWroteAScreenTakesTheKeptListingAndHearsOfTheFileAsItIs) {
    auto& plants = records::Register::ofLaunch();
    const auto kept = listShared();
    const auto counted = plants.growingReadsOnUiThread();
    bool told = false;
    const auto watching = plants.watch([&] { told = true; });
    other->exec("INSERT INTO StoredRecord (keyText) VALUES ('TULIP-5')");
    std::shared_ptr<const RecordListing> handed;
    inStore([&](LocalStore& s) { handed = s.listShared(); });
    EXPECT_EQ(handed, kept) << "the snapshot kept, at once";
    ASSERT_TRUE(core::UiLoop::runUntilIdle());
    EXPECT_TRUE(told) << "the views hear of the file as it is";
    EXPECT_EQ(expectFresh()->count(), kept->count() + 1);
    EXPECT_EQ(plants.growingReadsOnUiThread(), counted) << "the UI thread counted the register";

    // A file that cannot be read anew drops the kept listing: the next screen reads it, and
    // says what is wrong.
    other->exec("INSERT INTO StoredRecord (id, keyText) VALUES (-1099511627776, 'BROKEN')");
    inStore([&](LocalStore& s) { handed = s.listShared(); });
    ASSERT_TRUE(core::UiLoop::runUntilIdle());
    inStore([](LocalStore& s) { EXPECT_THROW(s.listShared(), orm::Error); });
}

TEST_P(FreshListingTest, UnderAWriterThatNeverStopsTheScreenTakesAListingReadAheadAsItIs) {
    // Another program stores a plant every millisecond while the register is read ahead.
    std::atomic<bool> writing = true;
    std::thread writer([&, file = databasePath().string()] {
        SQLite::Database program(file, SQLite::OPEN_READWRITE);
        program.setBusyTimeout(5000);
        while (writing) {
            program.exec("INSERT INTO StoredRecord (keyText) VALUES ('WRITTEN')");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto& plants = records::Register::ofLaunch();
    const auto counted = plants.growingReadsOnUiThread();
    bool read = false;
    [](bool& done) -> core::Flow {
        co_await records::Register::ofLaunch().readAhead();
        done = true;
    }(read);
    ASSERT_TRUE(core::UiLoop::runUntilIdle());
    ASSERT_TRUE(read);
    std::shared_ptr<const RecordListing> taken;
    inStore([&](LocalStore& store) { taken = store.listShared(); });
    EXPECT_EQ(plants.growingReadsOnUiThread(), counted) << "the UI thread counted the register";
    writing = false;
    writer.join();
    // A snapshot of one state: its positions are the ids it was read with.
    ASSERT_TRUE(core::UiLoop::runUntilIdle());
    EXPECT_GE(taken->count(), RecordListing::LeafIds + 13);
    EXPECT_EQ(taken->idAt(0), 1);
    // The screen after it reads the file as it is.
    expectFresh();
}

INSTANTIATE_TEST_SUITE_P(Journals, FreshListingTest,
                         ::testing::Values(Journal::Rollback, Journal::Wal),
                         [](const ::testing::TestParamInfo<Journal>& info) {
                             return info.param == Journal::Wal ? "Wal" : "RollbackJournal";
                         });

} // namespace
