/*
 * Holds the register's ids ascending in a two-level tree: groups of leaves, each leaf a shared
 * const vector of ids, with running start positions at both levels so that a position or an id is
 * found by binary search. Builder fills leaves and groups in order from ids read ascending.
 * withRecord and withoutRecord never change a listing: they copy it, copy one group and replace
 * one leaf, so old and new listings share every other leaf and group. An opening listing holds
 * only the total count and its first ids until the whole listing replaces it.
 */
#include "records/RecordListing.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace records {
namespace {

// Index of the last start not above `index`, found as upper_bound minus one: starts {0, 3, 7} and
// index 5 give 1. Needs a non-empty `starts` whose first entry, 0, is not above `index`.
template <class T> std::size_t lastStartingAtOrBefore(const std::vector<T>& starts, T index) {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), index) -
                                    starts.begin() - 1);
}

} // namespace

// Each start is the count of the leaves before it: leaves of sizes 3, 4, 2 give starts {0, 3, 7}
// and count 9.
void RecordListing::Group::recount() {
    starts.clear();
    starts.reserve(leaves.size());
    count = 0;
    for (const auto& leaf : leaves) {
        starts.push_back(count);
        count += leaf->size();
    }
}

// Same as Group::recount one level up, over group counts; it must follow any change to a group's
// count.
void RecordListing::recount() {
    starts_.clear();
    starts_.reserve(groups_.size());
    count_ = 0;
    for (const auto& group : groups_) {
        starts_.push_back(count_);
        count_ += group->count;
    }
}

// A position becomes a group, a leaf in it and an offset in that leaf. With group starts {0, 9},
// index 11 lands in group 1 at 2 within it, then in the leaf whose start is the last one not above
// 2.
RecordListing::Place RecordListing::placeOf(std::size_t index) const {
    if (index >= count_) {
        throw std::out_of_range("no stored record at " + std::to_string(index));
    }
    const auto group = lastStartingAtOrBefore(starts_, index);
    const auto inGroup = index - starts_[group];
    const auto& starts = groups_[group]->starts;
    const auto leaf = lastStartingAtOrBefore(starts, inGroup);
    return {group, leaf, inGroup - starts[leaf]};
}

// Needs at least one group, and no empty group or leaf; callers check the first, and Builder and
// withLeaf keep the second.
RecordListing::Place RecordListing::placeFor(std::int32_t id) const {
    // The first group, then leaf, whose last id is not below `id`; past every one, the last.
    const auto group = std::min(
        static_cast<std::size_t>(std::partition_point(groups_.begin(), groups_.end(),
                                                      [id](const auto& each) {
                                                          // Searches by each group's highest id, which lies in
                                                          // its last leaf.
                                                          return each->leaves.back()->back() < id;
                                                      }) -
                                 groups_.begin()),
        groups_.size() - 1);
    const auto& leaves = groups_[group]->leaves;
    const auto leaf =
        std::min(static_cast<std::size_t>(
                     std::partition_point(leaves.begin(), leaves.end(),
                                          [id](const auto& each) { return each->back() < id; }) -
                     leaves.begin()),
                 leaves.size() - 1);
    // `at` is where `id` is or would be inserted; for an id above all, it is the last leaf's size.
    const auto& ids = *leaves[leaf];
    const auto at =
        static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
    return {group, leaf, at};
}

// When `first` already covers the count, every id is known and a whole listing is built from them.
std::shared_ptr<const RecordListing> RecordListing::opening(std::size_t count,
                                                            std::vector<std::int32_t> first) {
    if (count <= first.size()) {
        Builder builder;
        for (const auto id : first) {
            builder.add(id);
        }
        return builder.finish();
    }
    auto listing = std::make_shared<RecordListing>();
    listing->opening_ = true;
    listing->count_ = count;
    listing->first_ = std::move(first);
    return listing;
}

// An opening listing can give only the ids it was read with.
std::int32_t RecordListing::idAt(std::size_t index) const {
    if (opening_) {
        if (index >= first_.size()) {
            throw std::out_of_range("no id held at " + std::to_string(index));
        }
        return first_[index];
    }
    const auto place = placeOf(index);
    return (*groups_[place.group]->leaves[place.leaf])[place.at];
}

// Position = start of the group + start of the leaf in it + offset in the leaf.
std::optional<std::size_t> RecordListing::indexOf(std::int32_t id) const {
    if (opening_) {
        const auto at = std::lower_bound(first_.begin(), first_.end(), id);
        return at != first_.end() && *at == id
                   ? std::optional<std::size_t>(static_cast<std::size_t>(at - first_.begin()))
                   : std::nullopt;
    }
    if (groups_.empty()) {
        return std::nullopt;
    }
    const auto place = placeFor(id);
    const auto& group = *groups_[place.group];
    const auto& ids = *group.leaves[place.leaf];
    if (place.at >= ids.size() || ids[place.at] != id) {
        return std::nullopt;
    }
    return starts_[place.group] + group.starts[place.leaf] + place.at;
}

// Equal leaf pointers mean the same leaf object, so its ids are the same; an opening listing
// shares none.
bool RecordListing::sharesIdsWith(const RecordListing& other, std::size_t index) const {
    if (opening_ || other.opening_) {
        return false;
    }
    const auto here = placeOf(index);
    const auto there = other.placeOf(index);
    return groups_[here.group]->leaves[here.leaf] == other.groups_[there.group]->leaves[there.leaf];
}

// A full leaf is sealed before the next id goes in, so no leaf grows past LeafIds.
void RecordListing::Builder::add(std::int32_t id) {
    if (leaf_.size() == LeafIds) {
        sealLeaf();
    }
    // Capacity 0 marks a fresh leaf, so it reserves once.
    if (leaf_.capacity() == 0) {
        leaf_.reserve(LeafIds);
    }
    leaf_.push_back(id);
}

// A full group is sealed first, so no group grows past GroupLeaves.
void RecordListing::Builder::sealLeaf() {
    if (leaf_.empty()) {
        return;
    }
    if (group_.size() == GroupLeaves) {
        sealGroup();
    }
    group_.push_back(std::make_shared<const Leaf>(std::move(leaf_)));
    // Resets the moved-from leaf to a fresh one, which add then reserves.
    leaf_ = Leaf();
}

void RecordListing::Builder::sealGroup() {
    if (group_.empty()) {
        return;
    }
    auto group = std::make_shared<Group>();
    group->leaves = std::move(group_);
    group->recount();
    listing_->groups_.push_back(std::move(group));
    group_.clear();
}

// Seals what is left, then swaps in a fresh listing so the builder can be used again.
std::shared_ptr<const RecordListing> RecordListing::Builder::finish() {
    sealLeaf();
    sealGroup();
    listing_->recount();
    return std::exchange(listing_, std::make_shared<RecordListing>());
}

std::shared_ptr<const RecordListing> RecordListing::withLeaf(const Place& place, Leaf leaf) const {
    // Copies the vector of group pointers: every other group stays shared.
    auto changed = std::make_shared<RecordListing>(*this);
    auto group = std::make_shared<Group>(*groups_[place.group]);
    // An empty leaf is dropped, and a group left empty with it below.
    if (leaf.empty()) {
        group->leaves.erase(group->leaves.begin() + static_cast<std::ptrdiff_t>(place.leaf));
    } else if (leaf.size() > LeafIds) {
        // A leaf grown past its size is split, so that a later change still copies one leaf.
        Leaf tail(leaf.begin() + static_cast<std::ptrdiff_t>(LeafIds), leaf.end());
        leaf.resize(LeafIds);
        group->leaves[place.leaf] = std::make_shared<const Leaf>(std::move(leaf));
        group->leaves.insert(group->leaves.begin() + static_cast<std::ptrdiff_t>(place.leaf) + 1,
                             std::make_shared<const Leaf>(std::move(tail)));
    } else {
        group->leaves[place.leaf] = std::make_shared<const Leaf>(std::move(leaf));
    }
    const auto at = changed->groups_.begin() + static_cast<std::ptrdiff_t>(place.group);
    if (group->leaves.empty()) {
        changed->groups_.erase(at);
    } else if (group->leaves.size() > GroupLeaves) {
        // So is a group grown past its size.
        auto tail = std::make_shared<Group>();
        tail->leaves.assign(group->leaves.begin() + static_cast<std::ptrdiff_t>(GroupLeaves),
                            group->leaves.end());
        group->leaves.resize(GroupLeaves);
        group->recount();
        tail->recount();
        *at = std::move(group);
        changed->groups_.insert(at + 1, std::move(tail));
    } else {
        group->recount();
        *at = std::move(group);
    }
    changed->recount();
    return changed;
}

// Throws while the listing is still opening, when its ids are not all known.
std::shared_ptr<const RecordListing> RecordListing::withRecord(const StoredRecord& record) const {
    if (opening_) {
        throw std::logic_error("the listing is still being read");
    }
    if (groups_.empty()) {
        Builder builder;
        builder.add(record.id);
        return builder.finish();
    }
    const auto place = placeFor(record.id);
    const auto& ids = *groups_[place.group]->leaves[place.leaf];
    if (place.at < ids.size() && ids[place.at] == record.id) {
        // Listed already: the same ids.
        return std::make_shared<RecordListing>(*this);
    }
    // Only this leaf is copied; an id above every listed one is appended to the last leaf.
    Leaf leaf = ids;
    leaf.insert(leaf.begin() + static_cast<std::ptrdiff_t>(place.at), record.id);
    return withLeaf(place, std::move(leaf));
}

// An id not listed gives a copy with the same ids.
std::shared_ptr<const RecordListing> RecordListing::withoutRecord(std::int32_t id) const {
    if (opening_) {
        throw std::logic_error("the listing is still being read");
    }
    if (groups_.empty()) {
        return std::make_shared<RecordListing>(*this);
    }
    const auto place = placeFor(id);
    const auto& ids = *groups_[place.group]->leaves[place.leaf];
    if (place.at >= ids.size() || ids[place.at] != id) {
        return std::make_shared<RecordListing>(*this);
    }
    Leaf leaf = ids;
    leaf.erase(leaf.begin() + static_cast<std::ptrdiff_t>(place.at));
    return withLeaf(place, std::move(leaf));
}

} // namespace records
