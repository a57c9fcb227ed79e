#include "records/RecordListing.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace records {

const StoredRecord& RecordListing::at(std::size_t index) const {
    if (index >= count_) {
        throw std::out_of_range("no stored record at " + std::to_string(index));
    }
    // The last chunk that starts at or before the index.
    const auto chunk = static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin() - 1);
    return (*chunks_[chunk])[index - starts_[chunk]];
}

std::shared_ptr<const StoredRecord> RecordListing::share(std::size_t index) const {
    const StoredRecord& record = at(index);
    const auto chunk = static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin() - 1);
    return std::shared_ptr<const StoredRecord>(chunks_[chunk], &record);
}

StoredRecord& RecordListing::Builder::add() {
    if (filling_.size() == ChunkRecords) {
        seal();
    }
    if (filling_.capacity() == 0) {
        filling_.reserve(ChunkRecords);
    }
    return filling_.emplace_back();
}

void RecordListing::Builder::seal() {
    if (filling_.empty()) {
        return;
    }
    listing_->chunks_.push_back(std::make_shared<const Chunk>(std::move(filling_)));
    filling_ = Chunk();
}

std::shared_ptr<const RecordListing> RecordListing::Builder::finish() {
    seal();
    listing_->recount();
    return std::exchange(listing_, std::make_shared<RecordListing>());
}

std::size_t RecordListing::chunkFor(std::int32_t id) const {
    // The first chunk whose last id is not below `id`; past every chunk, the last one.
    const auto found = std::partition_point(
        chunks_.begin(), chunks_.end(), [id](const auto& chunk) { return chunk->back().id < id; });
    const auto at = static_cast<std::size_t>(found - chunks_.begin());
    return std::min(at, chunks_.size() - 1);
}

std::optional<std::size_t> RecordListing::indexOf(std::int32_t id) const {
    if (chunks_.empty()) {
        return std::nullopt;
    }
    const auto at = chunkFor(id);
    const auto& chunk = *chunks_[at];
    const auto place = std::lower_bound(
        chunk.begin(), chunk.end(), id,
        [](const StoredRecord& each, std::int32_t wanted) { return each.id < wanted; });
    if (place == chunk.end() || place->id != id) {
        return std::nullopt;
    }
    return starts_[at] + static_cast<std::size_t>(place - chunk.begin());
}

void RecordListing::recount() {
    starts_.clear();
    starts_.reserve(chunks_.size());
    count_ = 0;
    for (const auto& chunk : chunks_) {
        starts_.push_back(count_);
        count_ += chunk->size();
    }
}

std::shared_ptr<const RecordListing> RecordListing::withRecord(const StoredRecord& record) const {
    auto changed = std::make_shared<RecordListing>(*this);
    if (chunks_.empty()) {
        changed->chunks_.push_back(std::make_shared<const Chunk>(Chunk{record}));
        changed->recount();
        return changed;
    }
    const auto at = chunkFor(record.id);
    Chunk chunk = *chunks_[at];
    const auto place =
        std::lower_bound(chunk.begin(), chunk.end(), record.id,
                         [](const StoredRecord& each, std::int32_t id) { return each.id < id; });
    if (place != chunk.end() && place->id == record.id) {
        *place = record;
    } else {
        chunk.insert(place, record);
    }
    // A chunk grown past its size is split, so that a later change copies no more than a chunk.
    if (chunk.size() > ChunkRecords) {
        Chunk tail(chunk.begin() + static_cast<std::ptrdiff_t>(ChunkRecords), chunk.end());
        chunk.resize(ChunkRecords);
        changed->chunks_.insert(changed->chunks_.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                std::make_shared<const Chunk>(std::move(tail)));
    }
    changed->chunks_[at] = std::make_shared<const Chunk>(std::move(chunk));
    changed->recount();
    return changed;
}

std::shared_ptr<const RecordListing> RecordListing::withoutRecord(std::int32_t id) const {
    if (chunks_.empty()) {
        return std::make_shared<RecordListing>(*this);
    }
    const auto at = chunkFor(id);
    const auto& old = *chunks_[at];
    const auto place = std::lower_bound(
        old.begin(), old.end(), id,
        [](const StoredRecord& each, std::int32_t wanted) { return each.id < wanted; });
    auto changed = std::make_shared<RecordListing>(*this);
    if (place == old.end() || place->id != id) {
        return changed;
    }
    Chunk chunk = old;
    chunk.erase(chunk.begin() + (place - old.begin()));
    if (chunk.empty()) {
        changed->chunks_.erase(changed->chunks_.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
        changed->chunks_[at] = std::make_shared<const Chunk>(std::move(chunk));
    }
    changed->recount();
    return changed;
}

} // namespace records
