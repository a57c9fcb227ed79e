#pragma once
// The register of this launch: the one owner of what the application knows of its plants' file
// beyond one store operation (the listing, its page cache of records, its connections). One
// object per launch, reached through the dependency lookup. Its rule:
//
// - A listing is a snapshot: the ids of one state of the file, never changed, so that a
//   position always means the id it had in that state. A newer state gives a new listing.
// - The kept listing is fresh while the watcher, a connection kept open with it, still reads
//   the data version the listing was read at or brought to. That number moves when any other
//   connection commits, in any journal mode, never with the watcher's own commits. A store of
//   this process brings the listing along in its write transaction, and its connection becomes
//   the watcher. After any other commit, or another file moved over this one, a change of this
//   process has the next listing read anew; a screen opened or shown again is handed the kept
//   listing as it is, and the file is read whole anew off the UI thread; the views are told
//   when it is in. A file that cannot be read so drops the kept listing, so that the next
//   screen reads it and says what is wrong.
// - Read anew, a listing opens with its count and lowest ids. The whole listing is read off the
//   UI thread and takes its place: of the same state when the watcher's version did not move
//   meanwhile, else of a later one, kept without a version so that the next is read anew.
// - The UI thread counts the register only for a store asked to list it without a read ahead.
//   The listing read ahead is taken by the next screen as it is, a snapshot of a moment before,
//   however another program wrote since; under a writer that keeps overtaking the read, the
//   last of a few tries is kept as of no state. The screen after reads anew.
// - Views take a newer listing when told (watch), at that one moment; the opening one never
//   changes under them. A view under another page holds no listing.
// - Only the UI thread calls it. The worker reads on connections of its own and hands its
//   results back on the UI loop; nothing here is touched off the UI thread.
// - The key texts' indexes are made on the worker, the only write it does; until they exist,
//   finding and type-ahead answer without them. A store's change stops a making under way and
//   has it made again after the change, so that a person's plant never waits for it. A register
//   that goes (a launch's end) stops that making and waits it out, so that no launch's job
//   touches a file after it.
// - Records are read by id, a page around the one asked for, into a small cache that is dropped
//   whenever the file may have changed in ways the listing does not tell.
#include "records/RecordListing.hpp"
#include "records/StoredRecord.hpp"

#include <core/Flow.hpp>
#include <orm/Connection.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace records {

class Register {
public:
    // The register of this launch.
    static Register& ofLaunch();

    Register();
    ~Register();
    Register(const Register&) = delete;
    Register& operator=(const Register&) = delete;

    // The listing kept now, read of nothing: what a view shown takes when told of a newer one.
    // Null before any.
    std::shared_ptr<const RecordListing> latest() const;
    // Has `tell` called on the UI thread each time a newer listing is kept for views to take (the
    // whole listing in the place of one still being read), for as long as the handle lives.
    std::shared_ptr<const void> watch(std::function<void()> tell);
    // Has the listing read ahead of a screen that lists the register: when the file is not as
    // the listing has it, its count and first ids are read off the UI thread, so that a store's
    // listShared() then answers at once. Never fails (what cannot be read is read again, and
    // reported, by listShared()).
    core::Task<> readAhead();

    // The record at `index` of `listing` as the file holds it now (read in a page with those
    // around it); only its id when the file no longer holds it, nothing at all for a position
    // whose id is still being read. Throws std::out_of_range past the end.
    std::shared_ptr<const StoredRecord> recordAt(const RecordListing& listing, std::size_t index);
    // The lowest id in [fromId, endId) whose key text starts with `prefix`, ASCII letters of
    // either case alike; through the index of key texts. Throws orm::Error when the file cannot
    // be read.
    std::optional<std::int32_t> firstIdStartingWith(std::string_view prefix, std::int64_t fromId,
                                                    std::int64_t endId);

    // The first position of `listing` from `from` on, going round past the end, whose plant's
    // tag starts with `prefix` (ASCII letters of either case alike), among the positions whose
    // ids are held: sought off the UI thread, on a connection of its own, and given to `answer`
    // on the UI thread (none when there is none, or the file cannot be read).
    void seekAround(std::shared_ptr<const RecordListing> listing, std::string prefix,
                    std::size_t from, std::function<void(std::optional<std::size_t>)> answer);
    // How many reads that grow with the register (counting it, walking it in id order) ran on
    // the UI thread this launch: a hook for tests, which expect none where the register opens,
    // scrolls and is searched.
    std::size_t growingReadsOnUiThread() const;

    // What it keeps; its own source only.
    struct State;

private:
    friend class LocalStore;

    // The database file in the service's folder, with its table made when missing.
    static std::shared_ptr<orm::Connection> openFile();
    // The listing as the file is now, read on `store`'s file (see listShared()).
    std::shared_ptr<const RecordListing> listOn(const std::shared_ptr<orm::Connection>& store);
    // In `store`'s write transaction, before a change: the listing's version when it is the file
    // as it is now, so that the change brings it along; otherwise it is dropped.
    std::optional<std::int64_t> versionForChange(orm::Connection& store);
    // After the commit of `store`'s change of the row of `id` (stored: the row as the file holds
    // it; none: removed), at version `after`: the listing brought along.
    void takeChange(const std::shared_ptr<orm::Connection>& store, std::int32_t id,
                    const std::optional<StoredRecord>& stored, std::int64_t after);
    // The listing is read anew next time.
    void forget();
    // Whether `connection` is the watcher, which stays open with the listing.
    bool keepsOpen(const orm::Connection& connection) const;
    // Has the key texts' indexes made on the worker when this launch has not made sure of them
    // in the file in place; finding and type-ahead answer without them meanwhile.
    void makeKeyIndexes();
    // A person's change comes before the key texts' indexes, whose making holds the file's write
    // lock for seconds on a large file: a making under way stops (in a few ms) for the change,
    // which has them made again once it is kept, as the returned handle goes.
    std::shared_ptr<void> keyIndexesAfterChange();

    std::shared_ptr<State> state_;
};

} // namespace records
