// What goes out to pages: the window's snapshot, each turn's changes to every open page, and the
// byte budget of what waits in their queues.
#include "QueuedBytes.hpp"
#include "Server.hpp"

#include <core/DeviceLanguage.hpp>
#include <core/Errors.hpp>

#include <exception>
#include <utility>

namespace display::detail {
namespace {

// A message as the pages' queues hold it. Written piece by piece, its text may have taken up to
// twice its size; it is trimmed so that what the queues count is what they hold.
std::shared_ptr<const std::string> sharedMessage(std::string text) {
    text.shrink_to_fit();
    return std::make_shared<const std::string>(std::move(text));
}

} // namespace

std::shared_ptr<const std::string> Server::snapshot() const {
    // One snapshot for every page that needs it until the window changes: however many pages
    // fall behind at once, the window is held once.
    const bool shownForeground = foreground();
    const auto language = core::shownLanguage();
    if (!snapshot_ || snapshotForeground_ != shownForeground || snapshotSettings_ != settings_ ||
        snapshotLanguage_ != language) {
        snapshot_ = sharedMessage(snapshotText(shownForeground, settings_, language));
        snapshotForeground_ = shownForeground;
        snapshotSettings_ = settings_;
        snapshotLanguage_ = language;
    }
    return snapshot_;
}

void Server::keepToBudget() {
    if (!queued_.overBudget(2 * (snapshot_ ? snapshot_->size() : 0))) {
        return;
    }
    // The page furthest behind is closed; it connects again and gets the window anew.
    PageSocket* furthest = nullptr;
    for (auto* session : sockets_) {
        if (session->isOpen() && (!furthest || session->backlog() > furthest->backlog())) {
            furthest = session;
        }
    }
    if (furthest) {
        furthest->shutdown();
    }
}

void QueuedBytes::hold(const std::string& body) {
    if (holders_[&body]++ == 0) {
        total_ += body.size();
    }
}

void QueuedBytes::release(const std::string& body) {
    auto found = holders_.find(&body);
    if (found != holders_.end() && --found->second == 0) {
        total_ -= body.size();
        holders_.erase(found);
    }
}

void Server::joined(PageSocket& session) {
    session.sendSnapshot(snapshot());
    keepToBudget();
}

void Server::send(const std::function<std::string()>& body) {
    snapshot_.reset(); // the window changed
    if (closed_ || connectedPages() == 0) {
        return;
    }
    try {
        auto text = sharedMessage(body());
        auto sessions = sockets_;
        for (auto* session : sessions) {
            session->sendChanges(text);
        }
        keepToBudget();
    } catch (...) {
        core::reportUnhandledError(std::current_exception());
    }
}

} // namespace display::detail
