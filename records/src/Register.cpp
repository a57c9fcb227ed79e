#include "records/Register.hpp"

#include "RegisterReads.hpp"

#include "records/StoragePlatformService.hpp"

#include <core/OffLoop.hpp>
#include <orm/Error.hpp>
#include <orm/Transaction.hpp>
#include <toolkit/Dependency.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace records {
namespace {

// Reads of the count ahead of a screen, while another program keeps writing, before the last is
// taken as of no state.
constexpr int ReadAheadTries = 3;

// Records read of the file, by id: at most a few pages, the oldest page dropped first.
class RecordCache {
public:
    static constexpr std::size_t Pages = 16;

    std::shared_ptr<const StoredRecord> find(std::int32_t id) const {
        const auto found = records_.find(id);
        return found != records_.end() ? found->second : nullptr;
    }
    void keepPage(std::vector<std::int32_t> ids, std::vector<StoredRecord> read) {
        if (pages_.size() == Pages) {
            for (const auto id : pages_.front()) {
                records_.erase(id);
            }
            pages_.pop_front();
        }
        for (auto& record : read) {
            const auto id = record.id;
            records_[id] = std::make_shared<const StoredRecord>(std::move(record));
        }
        pages_.push_back(std::move(ids));
    }
    void clear() {
        records_.clear();
        pages_.clear();
    }

private:
    std::unordered_map<std::int32_t, std::shared_ptr<const StoredRecord>> records_;
    std::deque<std::vector<std::int32_t>> pages_;
};

// Rows the listing holds in the order of `ids`, from `read` (ascending by id); a row the file no
// longer holds keeps its id alone, and one the listing does not hold (written since) is left out.
std::vector<StoredRecord> inListingOrder(const std::vector<std::int32_t>& ids,
                                         std::vector<StoredRecord> read) {
    std::vector<StoredRecord> kept;
    kept.reserve(ids.size());
    auto next = read.begin();
    for (const auto wanted : ids) {
        while (next != read.end() && next->id < wanted) {
            ++next;
        }
        if (next != read.end() && next->id == wanted) {
            kept.push_back(std::move(*next));
        } else {
            StoredRecord gone;
            gone.id = wanted;
            kept.push_back(std::move(gone));
        }
    }
    return kept;
}

} // namespace

struct Register::State {
    // The listing, its watcher and the watcher's data version it is of (none: not known).
    std::shared_ptr<const RecordListing> listing;
    std::shared_ptr<orm::Connection> watcher;
    std::optional<std::int64_t> version;
    // The listing was read ahead of a screen: the next screen takes it, even when another
    // program wrote since; the one after it reads anew.
    bool readForOpening = false;
    // A whole listing of the file as it is now is being read off the UI thread, for views that
    // were handed one the file has moved on from.
    bool refreshing = false;
    RecordCache records;
    // The read-only connection that pages and type-ahead read on, opened again when the file in
    // its place is another one. It holds no transaction between reads, so writers never wait.
    std::unique_ptr<orm::Connection> reader;
    std::string readerFile;
    // The file this launch made sure has the key texts' indexes, and the making of them under
    // way on the worker (expired once it ended or a loop reset dropped it).
    std::string indexedFile;
    std::weak_ptr<detail::IndexMaking> indexing;
    std::string indexingFile;
    std::size_t growingReads = 0;
    std::vector<std::weak_ptr<const std::function<void()>>> watchers;

    void drop() {
        listing.reset();
        watcher.reset();
        version.reset();
        readForOpening = false;
    }

    orm::Connection& reading() {
        const auto file = detail::databaseFile();
        // Opened again when the file in its place is another one (moved over the old).
        if (reader && (readerFile != file || reader->hasMoved())) {
            reader.reset();
        }
        if (!reader) {
            auto& service =
                toolkit::DependencyLookup::get<StoragePlatformService>(toolkit::Lookup::shared);
            // The UI thread never waits for another program's lock: what is locked now is
            // read when next asked.
            reader = std::make_unique<orm::Connection>(service.storagePlatform(), file,
                                                       orm::Opening::ReadOnly,
                                                       std::chrono::milliseconds(0));
            readerFile = file;
        }
        return *reader;
    }

    void announce() {
        std::erase_if(watchers, [](const auto& each) { return each.expired(); });
        const auto told = watchers; // a view told may watch anew
        for (const auto& each : told) {
            if (auto tell = each.lock()) {
                (*tell)();
            }
        }
    }

    // The kept listing when the file is still at the version it was read or brought to.
    std::shared_ptr<const RecordListing> broughtUpTo(std::int64_t now) const {
        return listing && version == now ? listing : nullptr;
    }

    // See Register::recordAt().
    std::shared_ptr<const StoredRecord> recordAt(const RecordListing& listing, std::size_t index) {
        if (index >= listing.count()) {
            throw std::out_of_range("no stored record at " + std::to_string(index));
        }
        if (index >= listing.readyCount()) {
            // Shown once the whole listing replaces this one; nothing of it is read meanwhile.
            return std::make_shared<const StoredRecord>();
        }
        const auto id = listing.idAt(index);
        auto& kept = records;
        if (auto found = kept.find(id)) {
            return found;
        }
        // The page of records around it, read at once: a list asks for its rows in order.
        const auto first = index - index % RecordListing::PageRecords;
        const auto end = std::min(listing.readyCount(), first + RecordListing::PageRecords);
        std::vector<std::int32_t> ids;
        ids.reserve(end - first);
        for (auto at = first; at < end; ++at) {
            ids.push_back(listing.idAt(at));
        }
        std::vector<StoredRecord> read;
        try {
            read = detail::readRecords(reading(), ids.front(), ids.back());
        } catch (const orm::Error&) {
            // A file that cannot be read just now shows the ids alone, read again when next asked;
            // the store's next operation on it says what is wrong.
            auto gone = std::make_shared<StoredRecord>();
            gone->id = id;
            return gone;
        }
        kept.keepPage(ids, inListingOrder(ids, std::move(read)));
        return kept.find(id);
    }

    // The watcher, opened anew when another file was moved over the one it reads; `store`
    // becomes it when there is none.
    orm::Connection& watcherWith(const std::shared_ptr<orm::Connection>& store) {
        if (!watcher || watcher->hasMoved()) {
            drop();
            watcher = store->hasMoved() ? openFile() : store;
        }
        return *watcher;
    }
};

Register& Register::ofLaunch() {
    return toolkit::DependencyLookup::get<Register>(toolkit::Lookup::shared);
}

Register::Register() : state_(std::make_shared<State>()) {}

Register::~Register() {
    // The launch ends: a making under way stops before the file or its folder may go.
    if (auto making = state_->indexing.lock()) {
        making->stop();
    }
}

std::shared_ptr<orm::Connection> Register::openFile() {
    auto& service = toolkit::DependencyLookup::get<StoragePlatformService>(toolkit::Lookup::shared);
    auto connection = std::make_shared<orm::Connection>(
        service.storagePlatform(), detail::databaseFile(), orm::Opening::MakeMissing);
    if (connection->createTable<StoredRecord>(orm::CreateFlags::None) == 1) {
        // An empty table takes its indexes at once; an older file has them made on the worker.
        try {
            connection->createIndex(&StoredRecord::keyText);
            connection->createIndex(&StoredRecord::keyText, true);
        } catch (const orm::Error&) {
            // Made on the worker when a store next opens.
        }
    }
    return connection;
}

std::shared_ptr<const RecordListing> Register::latest() const {
    return state_->listing;
}

std::shared_ptr<const void> Register::watch(std::function<void()> tell) {
    auto handle = std::make_shared<const std::function<void()>>(std::move(tell));
    state_->watchers.push_back(handle);
    return handle;
}

void Register::forget() {
    state_->drop();
}

bool Register::keepsOpen(const orm::Connection& connection) const {
    return state_->watcher.get() == &connection;
}

std::size_t Register::growingReadsOnUiThread() const {
    return state_->growingReads;
}

namespace {

core::Flow makeKeyIndexesOffLoop(std::weak_ptr<Register::State> owner,
                                 std::shared_ptr<detail::IndexMaking> making, std::string file) {
    std::function<bool()> run = [making] { return making->run(); };
    const bool made = co_await core::offLoop<bool>(std::move(run));
    if (auto kept = owner.lock(); kept && kept->indexing.lock() == making) {
        kept->indexing.reset();
        if (made) {
            kept->indexedFile = std::move(file);
        }
    }
}

} // namespace

void Register::makeKeyIndexes() {
    auto file = detail::databaseFile();
    auto under = state_->indexing.lock();
    if (state_->indexedFile == file || (under && state_->indexingFile == file)) {
        return;
    }
    try {
        // A look at the schema, whatever the file holds.
        if (detail::hasKeyIndexes(state_->reading())) {
            state_->indexedFile = file;
            return;
        }
    } catch (const orm::Error&) {
        // Not known: the worker makes sure.
    }
    if (under) {
        under->stop(); // of a file no longer in its place
    }
    auto& service = toolkit::DependencyLookup::get<StoragePlatformService>(toolkit::Lookup::shared);
    auto making = std::make_shared<detail::IndexMaking>(file, service.storagePlatform().lockWait());
    state_->indexing = making;
    state_->indexingFile = file;
    makeKeyIndexesOffLoop(state_, std::move(making), std::move(file));
}

std::shared_ptr<void> Register::keyIndexesAfterChange() {
    auto under = state_->indexing.lock();
    if (!under) {
        return nullptr;
    }
    under->stop();
    state_->indexing.reset();
    state_->indexingFile.clear();
    // The register outlives the change; its state goes with it.
    return {nullptr, [this, state = std::weak_ptr<State>(state_)](void*) {
                if (state.lock()) {
                    try {
                        makeKeyIndexes();
                    } catch (const std::exception&) {
                        // The launch is ending; the next one makes them.
                    }
                }
            }};
}

namespace {

// Takes `whole`, read off the UI thread after `opening` was read at `version` of the watcher, in
// its place: of the same state when nothing wrote the file since, else of some later one. Either
// way the views are told.
void takeWhole(Register::State& kept, const RecordListing& opening,
               std::optional<std::int64_t> version, std::shared_ptr<const RecordListing> whole) {
    if (kept.listing && kept.listing.get() != &opening) {
        return; // a newer listing replaced it meanwhile
    }
    bool same = false;
    try {
        same = version && kept.listing && kept.watcher && !kept.watcher->hasMoved() &&
               kept.watcher->dataVersion() == *version && whole->count() == opening.count();
        for (std::size_t at = 0; same && at < opening.readyCount(); ++at) {
            same = whole->idAt(at) == opening.idAt(at);
        }
    } catch (const std::exception&) {
        same = false; // whether it is the same state cannot be told
    }
    if (!same) {
        kept.records.clear();
    }
    kept.listing = std::move(whole);
    kept.version = same ? version : std::nullopt;
    kept.announce();
}

// Reads the whole listing off the UI thread and puts it in the place of `opening`; one that
// cannot be read leaves it as it is, and the next listing is read anew.
core::Flow readRestOffLoop(std::weak_ptr<Register::State> owner,
                           std::shared_ptr<const RecordListing> opening,
                           std::optional<std::int64_t> version) {
    auto read = detail::wholeListingReader(detail::databaseFile());
    std::shared_ptr<const RecordListing> whole;
    try {
        whole = co_await core::offLoop<std::shared_ptr<const RecordListing>>(std::move(read));
    } catch (const std::exception&) {
        if (auto kept = owner.lock(); kept && kept->listing == opening) {
            kept->version.reset();
        }
        co_return;
    }
    if (auto kept = owner.lock()) {
        takeWhole(*kept, *opening, version, std::move(whole));
    }
}

// The listing from now on: opening with `read`, as of `version` (none: a state the watcher
// cannot name); the rest of its ids are read off the UI thread.
std::shared_ptr<const RecordListing> keepOpening(const std::shared_ptr<Register::State>& kept,
                                                 detail::CountAndFirstIds read,
                                                 std::optional<std::int64_t> version) {
    // Read anew: so are the records, which may have changed with the ids.
    kept->records.clear();
    auto listing = RecordListing::opening(read.count, std::move(read.first));
    kept->listing = listing;
    kept->version = version;
    kept->readForOpening = false;
    // The first screenful, read with the ids: what every list shows first.
    if (!listing->empty()) {
        (void)kept->recordAt(*listing, 0);
    }
    if (!listing->isWhole()) {
        readRestOffLoop(kept, listing, version);
    }
    return listing;
}

// Reads the whole listing of the file as it is now off the UI thread, in the place of the kept
// one that the file has moved on from, and tells the views. Of a known state when the watcher's
// version did not move meanwhile; dropped when a change of this process replaced the kept
// listing meanwhile, which then reads again.
core::Flow refreshOffLoop(std::shared_ptr<Register::State> kept) {
    if (std::exchange(kept->refreshing, true)) {
        co_return;
    }
    const std::weak_ptr<Register::State> owner = kept;
    const auto base = kept->listing;
    const auto watching = kept->watcher;
    std::optional<std::int64_t> version;
    try {
        if (watching && !watching->hasMoved()) {
            version = watching->dataVersion();
        }
    } catch (const std::exception&) {
        version.reset();
    }
    kept.reset(); // a launch that ends meanwhile takes its state along
    auto read = detail::wholeListingReader(detail::databaseFile());
    std::shared_ptr<const RecordListing> whole;
    try {
        whole = co_await core::offLoop<std::shared_ptr<const RecordListing>>(std::move(read));
    } catch (const std::exception&) {
        whole.reset(); // read again by the next screen
    }
    kept = owner.lock();
    if (!kept) {
        co_return;
    }
    kept->refreshing = false;
    if (!whole) {
        if (kept->listing == base) {
            kept->drop(); // the next screen reads it, and says what is wrong
        }
        co_return;
    }
    if (kept->listing != base) {
        if (kept->listing && !kept->version) {
            refreshOffLoop(kept);
        }
        co_return;
    }
    bool same = false;
    try {
        same = version && kept->watcher == watching && !watching->hasMoved() &&
               watching->dataVersion() == *version;
    } catch (const std::exception&) {
        same = false;
    }
    kept->records.clear();
    kept->listing = std::move(whole);
    kept->version = same ? version : std::nullopt;
    kept->announce();
}

} // namespace

std::shared_ptr<const RecordListing>
Register::listOn(const std::shared_ptr<orm::Connection>& store) {
    try {
        auto& watcher = state_->watcherWith(store);
        orm::Transaction reading(watcher);
        // The first read takes the watcher's lock: the version is that of the rows read here.
        const auto now = watcher.dataVersion();
        auto listing = state_->broughtUpTo(now);
        if (!listing && state_->readForOpening) {
            listing = state_->listing;
        }
        state_->readForOpening = false;
        if (!listing && state_->listing && state_->listing->isWhole()) {
            // Another program wrote since: the kept snapshot is handed out as it is, and the
            // views are told of the file as it is once it is read off the UI thread.
            listing = state_->listing;
            refreshOffLoop(state_);
        }
        if (!listing) {
            // The count and the lowest ids at once, the rest read off the UI thread. They are
            // read on the register's own reading connection: at worst newer than `now`, which
            // only has the next listing read them whole again.
            ++state_->growingReads; // counted here: it was not read ahead
            listing = keepOpening(
                state_, detail::readCountAndFirstIds(state_->reading(), RecordListing::LeafIds),
                now);
        }
        reading.commit();
        return listing;
    } catch (...) {
        state_->drop();
        throw;
    }
}

core::Task<> Register::readAhead() {
    const auto kept = state_;
    std::int64_t version = 0;
    // Held, so that a watcher opened anew meanwhile is never taken for it.
    std::shared_ptr<orm::Connection> watching;
    try {
        kept->watcherWith(openFile());
        watching = kept->watcher;
        version = watching->dataVersion();
        if (kept->broughtUpTo(version)) {
            kept->readForOpening = true;
            co_return;
        }
    } catch (const std::exception&) {
        co_return; // the screen's own listing says what is wrong
    }
    // Another program that writes while the count is read moves the version on: the read is
    // tried again of the state then, and under a writer that never stops, the last read is
    // kept as of no state. Either way the next screen takes it, however the file moved on since,
    // so that the UI thread never counts.
    for (int tries = 1;; ++tries) {
        std::optional<detail::CountAndFirstIds> read;
        try {
            read = co_await core::offLoop<detail::CountAndFirstIds>(
                detail::countAndFirstIdsReader(detail::databaseFile(), RecordListing::LeafIds));
        } catch (const std::exception&) {
            kept->drop(); // read again, and reported, when a screen lists the register
            co_return;
        }
        try {
            // Versions of one connection only compare: a file moved over meanwhile has another.
            if (kept->watcher != watching || watching->hasMoved()) {
                co_return;
            }
            const auto now = watching->dataVersion();
            if (now == version || tries == ReadAheadTries) {
                if (!kept->broughtUpTo(version)) {
                    keepOpening(kept, std::move(*read),
                                now == version ? std::optional(version) : std::nullopt);
                }
                kept->readForOpening = true;
                co_return;
            }
            version = now;
        } catch (const std::exception&) {
            kept->drop();
            co_return;
        }
    }
}

std::optional<std::int64_t> Register::versionForChange(orm::Connection& store) {
    auto& kept = *state_;
    if (!kept.listing || !kept.watcher || !kept.listing->isWhole() || !kept.version) {
        // One still being read, or of a state not known, cannot be brought along.
        kept.drop();
        return std::nullopt;
    }
    // Under the write lock nobody else can commit: when the watcher still reads the listing's
    // version of the file this store writes, the listing is the file as it is until the commit.
    try {
        if (!store.hasMoved() && !kept.watcher->hasMoved() &&
            kept.watcher->dataVersion() == kept.version) {
            return kept.version;
        }
    } catch (const orm::Error&) {
        // Whether it is up to date cannot be told: it is read whole next time.
    }
    kept.drop();
    return std::nullopt;
}

void Register::takeChange(const std::shared_ptr<orm::Connection>& store, std::int32_t id,
                          const std::optional<StoredRecord>& stored, std::int64_t after) {
    auto& kept = *state_;
    if (!kept.listing) {
        return;
    }
    // The change is kept: whatever goes wrong in bringing the listing along, the next listing
    // reads the file whole.
    try {
        kept.listing = stored ? kept.listing->withRecord(*stored) : kept.listing->withoutRecord(id);
    } catch (const std::exception&) {
        kept.drop();
        return;
    }
    // The row may have changed: read anew when next shown.
    kept.records.clear();
    // From now on a commit of any other connection, the earlier watcher's included, moves it.
    kept.watcher = store;
    kept.version = after;
    kept.readForOpening = false;
}

std::shared_ptr<const StoredRecord> Register::recordAt(const RecordListing& listing,
                                                       std::size_t index) {
    return state_->recordAt(listing, index);
}

namespace {

// The first position in [from, end) of `listing` whose plant's tag starts with `prefix`, asked of
// `database` through the index of tags; a plant the listing does not hold (written since it was
// read) is passed over.
std::optional<std::size_t> seekIn(orm::Connection& database, const RecordListing& listing,
                                  std::string_view prefix, std::size_t from, std::size_t end) {
    end = std::min(end, listing.readyCount());
    if (from >= end) {
        return std::nullopt;
    }
    std::int64_t fromId = listing.idAt(from);
    const std::int64_t endId =
        end < listing.readyCount() ? listing.idAt(end) : std::int64_t{listing.idAt(end - 1)} + 1;
    while (auto id = detail::firstIdStartingWith(database, prefix, fromId, endId)) {
        if (auto index = listing.indexOf(*id)) {
            return index;
        }
        fromId = std::int64_t{*id} + 1;
    }
    return std::nullopt;
}

core::Flow seekOffLoop(std::function<std::optional<std::size_t>()> seek,
                       std::function<void(std::optional<std::size_t>)> answer) {
    std::optional<std::size_t> found;
    try {
        found = co_await core::offLoop<std::optional<std::size_t>>(std::move(seek));
    } catch (const std::exception&) {
        found.reset(); // a file that cannot be read just now finds nothing
    }
    answer(found);
}

} // namespace

void Register::seekAround(std::shared_ptr<const RecordListing> listing, std::string prefix,
                          std::size_t from,
                          std::function<void(std::optional<std::size_t>)> answer) {
    // The listing never changes: the worker may read it while the UI thread shows it.
    std::function<std::optional<std::size_t>()> seek =
        [file = detail::databaseFile(), listing = std::move(listing), prefix = std::move(prefix),
         from]() -> std::optional<std::size_t> {
        const auto database = detail::workerReader(file);
        if (auto found = seekIn(*database, *listing, prefix, from, listing->count())) {
            return found;
        }
        return seekIn(*database, *listing, prefix, 0, from);
    };
    seekOffLoop(std::move(seek), std::move(answer));
}

std::optional<std::int32_t> Register::firstIdStartingWith(std::string_view prefix,
                                                          std::int64_t fromId, std::int64_t endId) {
    bool walked = false;
    auto found = detail::firstIdStartingWith(state_->reading(), prefix, fromId, endId, &walked);
    state_->growingReads += walked ? 1 : 0;
    return found;
}

} // namespace records
