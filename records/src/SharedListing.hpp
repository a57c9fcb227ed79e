#pragma once
// The listing of the register that every store hands out, and which state of the file it is;
// only the UI thread uses it.
#include "records/RecordListing.hpp"

#include <core/Flow.hpp>
#include <orm/Connection.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace records::detail {

// The listing every store hands out and which state of the file it is. Its version is the data
// version of `watcher`, a connection kept open with it: that number moves when any other
// connection commits, in any journal mode, and never with the watcher's own commits. The
// watcher is the connection that read the listing, or the one that made this process's last
// change to it: that change and its version are taken in one write transaction, so no other
// writer's commit can be taken for part of it. Only the UI thread uses stores.
// A listing whose state of the file is not known (read whole while another wrote) has no version:
// it serves the views that show it, and the next listing is read anew.
struct SharedListing {
    std::shared_ptr<const RecordListing> listing;
    std::shared_ptr<orm::Connection> watcher;
    std::optional<std::int64_t> version;
};

SharedListing& sharedListing();

// Tells whoever watches the listing that a newer one is kept (UI thread).
void announceNewer();
// Has `tell` called at each newer listing for as long as the handle lives.
std::shared_ptr<const void> watchListing(std::function<void()> tell);

// The shared listing when the file is still at the version it was read or brought to; null
// when anything else changed it since.
std::shared_ptr<const RecordListing> broughtUpTo(std::int64_t now);

// The shared listing from now on: opening with `count` and `first` ids, as of `version`; the rest
// of its ids are read off the UI thread.
std::shared_ptr<const RecordListing> keepOpening(std::size_t count, std::vector<std::int32_t> first,
                                                 std::int64_t version);

// Reads the count and the first ids off the UI thread when the shared listing is not the file
// as it is, and keeps them as the shared listing if nothing wrote the file meanwhile; then
// completes `done`.
core::Flow readAheadThen(std::shared_ptr<core::Completer<void>> done);

} // namespace records::detail
