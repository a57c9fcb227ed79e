// A listing holds the register's ids in leaves shared between versions: a change copies one leaf
// (and the small lists above it), whatever the size of the register, and keeps the ids in order.
#include <records/RecordListing.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using records::RecordListing;
using records::StoredRecord;

// Ids firstId, firstId + step, ...
std::shared_ptr<const RecordListing> listingOf(int count, int firstId = 1, int step = 1) {
    RecordListing::Builder builder;
    for (int i = 0; i < count; ++i) {
        builder.add(firstId + i * step);
    }
    return builder.finish();
}

std::vector<int> idsOf(const RecordListing& listing) {
    std::vector<int> ids;
    for (std::size_t i = 0; i < listing.count(); ++i) {
        ids.push_back(listing.idAt(i));
    }
    return ids;
}

std::vector<int> range(int first, int end) {
    std::vector<int> ids;
    for (int id = first; id < end; ++id) {
        ids.push_back(id);
    }
    return ids;
}

StoredRecord withId(int id) {
    StoredRecord record;
    record.id = id;
    return record;
}

TEST(RecordListingTest, AChangeCopiesOneLeafAndSharesTheRest) {
    const int leaf = static_cast<int>(RecordListing::LeafIds);
    const auto listing = listingOf(2 * leaf + 10); // ids 1 .. 2 * leaf + 10
    ASSERT_EQ(listing->count(), static_cast<std::size_t>(2 * leaf + 10));
    EXPECT_EQ(idsOf(*listing), range(1, 2 * leaf + 11));
    EXPECT_THROW((void)listing->idAt(listing->count()), std::out_of_range);
    EXPECT_EQ(listing->indexOf(leaf + 1), static_cast<std::size_t>(leaf));
    EXPECT_EQ(listing->indexOf(99'999), std::nullopt);

    // A new plant goes after the last one; only the last leaf is copied.
    const auto grown = listing->withRecord(withId(5000));
    EXPECT_EQ(grown->count(), listing->count() + 1);
    EXPECT_EQ(grown->idAt(grown->count() - 1), 5000);
    EXPECT_TRUE(grown->sharesIdsWith(*listing, 0));
    EXPECT_TRUE(grown->sharesIdsWith(*listing, static_cast<std::size_t>(leaf)));
    EXPECT_FALSE(grown->sharesIdsWith(*listing, listing->count() - 1));
    EXPECT_EQ(listing->count(), static_cast<std::size_t>(2 * leaf + 10)) << "the old one stays";

    // A removal in the middle leaf: the others are shared, the indexes after it move up.
    const auto shrunk = listing->withoutRecord(leaf + 5);
    std::vector<int> expected = range(1, 2 * leaf + 11);
    expected.erase(expected.begin() + leaf + 4);
    EXPECT_EQ(idsOf(*shrunk), expected);
    EXPECT_TRUE(shrunk->sharesIdsWith(*listing, 0));
    EXPECT_FALSE(shrunk->sharesIdsWith(*listing, static_cast<std::size_t>(leaf)));
    EXPECT_EQ(shrunk->indexOf(leaf + 6), static_cast<std::size_t>(leaf + 4));
    EXPECT_EQ(idsOf(*listing->withoutRecord(99'999)), idsOf(*listing)) << "an unknown id";
    EXPECT_EQ(idsOf(*listing->withRecord(withId(3))), idsOf(*listing)) << "a listed id";

    // Inserting into a full leaf splits it, so that later changes still copy one leaf.
    const auto full = listingOf(leaf, 10, 10);
    auto split = full->withRecord(withId(25));
    ASSERT_EQ(split->count(), static_cast<std::size_t>(leaf + 1));
    EXPECT_EQ(split->idAt(2), 25);
    EXPECT_EQ(idsOf(*split).back(), 10 * leaf);
    EXPECT_EQ(split->indexOf(10 * leaf), static_cast<std::size_t>(leaf));

    // Emptied leaves go; an empty listing takes its first id.
    auto single = listingOf(1)->withoutRecord(1);
    EXPECT_TRUE(single->empty());
    EXPECT_EQ(idsOf(*single->withRecord(withId(5000))), std::vector<int>{5000});
}

TEST(RecordListingTest, GroupsOfLeavesSplitAndEmptyAsLeavesDo) {
    // More leaves than one group holds, every leaf full: an insertion at the front splits a leaf
    // and then its group, and every id stays in order and found.
    const int leaf = static_cast<int>(RecordListing::LeafIds);
    const int groups = static_cast<int>(RecordListing::GroupLeaves);
    const int count = leaf * groups + 3;
    auto listing = listingOf(count, 10, 10);
    for (int id = 1; id <= 9; ++id) {
        listing = listing->withRecord(withId(id));
    }
    auto expected = range(1, 10);
    for (int i = 0; i < count; ++i) {
        expected.push_back(10 + i * 10);
    }
    ASSERT_EQ(idsOf(*listing), expected);
    for (const std::size_t index : {std::size_t{0}, std::size_t{9}, std::size_t(leaf),
                                    std::size_t(leaf * groups), expected.size() - 1}) {
        EXPECT_EQ(listing->indexOf(expected[index]), index) << "at " << index;
    }
    // A change far from the front shares the front.
    const auto later = listing->withoutRecord(expected.back());
    EXPECT_TRUE(later->sharesIdsWith(*listing, 0));
    EXPECT_EQ(later->count(), expected.size() - 1);
    // Emptied to nothing, one id at a time from the back of a small one.
    auto small = listingOf(3);
    for (int id = 3; id >= 1; --id) {
        small = small->withoutRecord(id);
    }
    EXPECT_TRUE(small->empty());
}

} // namespace
