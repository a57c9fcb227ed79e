// The listing of the register that screens share: read whole once, the same while the file has
// not changed, brought up to date by this process's own changes (sharing the chunks they did not
// touch), and read whole again after any other change. Whatever happened, it lists exactly what
// listRecords lists at that moment.
#include "StoreSandbox.hpp"

#include "support/StoreFill.hpp"

#include <records/LocalStore.hpp>
#include <records/RecordListing.hpp>

#include <SQLiteCpp/SQLiteCpp.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using records::LocalStore;
using records::RecordListing;
using records::StoredRecord;
using storetest::fields;
using storetest::plant;

class SharedListingTest : public storetest::StoreSandbox {
protected:
    std::shared_ptr<const RecordListing> listShared() {
        LocalStore store;
        auto listing = store.listShared();
        store.close();
        return listing;
    }
    // The listing lists exactly what listRecords lists now.
    void expectListsAsAFullRead(const RecordListing& listing) {
        LocalStore store;
        const auto listed = store.listRecords();
        store.close();
        ASSERT_EQ(listing.count(), listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            ASSERT_EQ(fields(listing.at(i)), fields(listed[i])) << "at " << i;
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
    EXPECT_EQ(anew->at(0).keyText, "FERN-1");
}

} // namespace
