#pragma once
// The register as one read of the store found it: the ids of its records, ascending, of one
// state of the file, so that a position always means the id it had then. A listing never
// changes: every screen that lists the register holds the same one until the store changes, and
// the listing after a change shares with it every part of the ids the change did not touch, so
// that a screen left below others keeps a few KiB of it at most. It holds ids only; the register
// reads the records.
#include "records/StoredRecord.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace records {

class RecordListing {
public:
    // Ids per leaf of the listing, and leaves per group: a change copies one leaf, one group and
    // the list of groups, whatever the size of the register.
    static constexpr std::size_t LeafIds = 256;
    static constexpr std::size_t GroupLeaves = 64;
    // Records read from the file at once around one asked for (by the register).
    static constexpr std::size_t PageRecords = 64;

    RecordListing() = default;

    // A listing still being read: `count` ids, of which `first` are the lowest. Its other
    // positions are known to exist and nothing more: their records are empty ones (no id), never
    // read, and they cannot be chosen. The whole listing, read off the UI thread, replaces it. A
    // register of no more than `first` is whole at once.
    static std::shared_ptr<const RecordListing> opening(std::size_t count,
                                                        std::vector<std::int32_t> first);
    // Whether every id is held.
    bool isWhole() const { return !opening_; }
    // The positions, from the first, whose ids are held; the others wait for the whole listing.
    std::size_t readyCount() const { return opening_ ? first_.size() : count_; }
    std::size_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The id at `index` (0 is the lowest); throws std::out_of_range past the ids held.
    std::int32_t idAt(std::size_t index) const;
    // The index of `id`; none when the listing does not hold it (or, opening, not among the ids
    // held).
    std::optional<std::size_t> indexOf(std::int32_t id) const;
    // Whether this listing and `other` hold the ids around `index` in the same memory.
    bool sharesIdsWith(const RecordListing& other, std::size_t index) const;

    // Takes ids in ascending order into a new listing.
    class Builder {
    public:
        // An id above the one before.
        void add(std::int32_t id);
        std::shared_ptr<const RecordListing> finish();

    private:
        void sealLeaf();
        void sealGroup();
        std::shared_ptr<RecordListing> listing_ = std::make_shared<RecordListing>();
        std::vector<std::int32_t> leaf_;
        std::vector<std::shared_ptr<const std::vector<std::int32_t>>> group_;
    };

    // The listing with the id of `record` in its place (when missing), or without `id`; every
    // untouched part is shared with this one. Either drops the records read of the file.
    std::shared_ptr<const RecordListing> withRecord(const StoredRecord& record) const;
    std::shared_ptr<const RecordListing> withoutRecord(std::int32_t id) const;

private:
    using Leaf = std::vector<std::int32_t>;
    struct Group {
        std::vector<std::shared_ptr<const Leaf>> leaves;
        std::vector<std::size_t> starts; // the group index of each leaf's first id
        std::size_t count = 0;
        void recount();
    };
    struct Place {
        std::size_t group, leaf, at;
    };
    Place placeOf(std::size_t index) const;
    // Where `id` is, or would go.
    Place placeFor(std::int32_t id) const;
    void recount();
    std::shared_ptr<const RecordListing> withLeaf(const Place& place, Leaf leaf) const;

    std::vector<std::shared_ptr<const Group>> groups_;
    std::vector<std::size_t> starts_; // the listing index of each group's first id
    std::size_t count_ = 0;
    // While opening: the lowest ids.
    bool opening_ = false;
    std::vector<std::int32_t> first_;
};

} // namespace records
