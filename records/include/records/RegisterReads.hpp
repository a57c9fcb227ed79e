#pragma once
// Reads of the register for what lists and pickers show, each on a read-only connection of its
// own to the database file: what they ask is answered by SQLite where the rows lie.
#include "records/RecordListing.hpp"
#include "records/StoredRecord.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace records {

// Makes the index that type-ahead searches (the key texts, ASCII letters of either case alike)
// when the file lacks it; once a launch. A file that cannot be written just now goes without it:
// the search stays right, only slower.
void makeKeySearchIndex();

// The lowest id in [fromId, endId) whose key text starts with `prefix`, ASCII letters of either
// case alike (as SQLite's NOCASE); none when no row there does. Asked through the index above,
// never by reading every row. Throws orm::Error when the file cannot be read.
std::optional<std::int32_t> firstIdStartingWith(std::string_view prefix, std::int64_t fromId,
                                                std::int64_t endId);

// The records of ids from `firstId` to `lastId`, ascending. Throws orm::Error when the file
// cannot be read.
std::vector<StoredRecord> readRecords(std::int32_t firstId, std::int32_t lastId);

// How many records the register holds, and the lowest `limit` ids of them into `first`, read in
// one transaction. Throws orm::Error when the file cannot be read.
std::size_t readCountAndFirstIds(std::size_t limit, std::vector<std::int32_t>& first);
// The same read on a connection of its own to the file in place now: it may run on any thread.
struct CountAndFirstIds {
    std::size_t count = 0;
    std::vector<std::int32_t> first;
};
std::function<CountAndFirstIds()> countAndFirstIdsReader(std::size_t limit);
// The whole listing of the register, its ids read in one transaction, on a connection of its own
// to the file in place now: it may run on any thread. Throws orm::Error when the file cannot be
// read.
std::function<std::shared_ptr<const RecordListing>()> wholeListingReader();

} // namespace records
