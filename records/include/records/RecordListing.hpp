#pragma once
// Every stored record as one read of the store found them, ascending by id. A listing never
// changes: every screen that lists the register holds the same one until the store changes, and
// the listing after a change shares with it every chunk of records the change did not touch.
#include "records/StoredRecord.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace records {

class RecordListing {
public:
    // Records per chunk: a change copies one chunk, so a register of a million plants costs a
    // change of one of them no more than a thousand records.
    static constexpr std::size_t ChunkRecords = 1024;

    RecordListing() = default;

    std::size_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The record at `index` (0 is the lowest id); throws std::out_of_range past the end.
    const StoredRecord& at(std::size_t index) const;
    // The id of the record at `index`, and the index of the record of `id` (none: not listed).
    std::int32_t idAt(std::size_t index) const { return at(index).id; }
    std::optional<std::size_t> indexOf(std::int32_t id) const;
    // The same record, kept alive by its chunk for as long as the pointer lives.
    std::shared_ptr<const StoredRecord> share(std::size_t index) const;

    // Reads records in ascending id order into a new listing.
    class Builder {
    public:
        // A record to fill; its id must be above the one before.
        StoredRecord& add();
        std::shared_ptr<const RecordListing> finish();

    private:
        void seal();
        std::shared_ptr<RecordListing> listing_ = std::make_shared<RecordListing>();
        std::vector<StoredRecord> filling_;
    };

    // The listing with `record` in its place by id (inserted, or put over the one of its id),
    // or without the record of `id`; every untouched chunk is shared with this one.
    std::shared_ptr<const RecordListing> withRecord(const StoredRecord& record) const;
    std::shared_ptr<const RecordListing> withoutRecord(std::int32_t id) const;

private:
    using Chunk = std::vector<StoredRecord>;
    // The chunk that holds (or would hold) the record of `id`.
    std::size_t chunkFor(std::int32_t id) const;
    void recount();

    std::vector<std::shared_ptr<const Chunk>> chunks_;
    std::vector<std::size_t> starts_; // the listing index of each chunk's first record
    std::size_t count_ = 0;
};

} // namespace records
