/*
 * Keeps one process-wide queue of alerts, of which only the front is current. show appends a
 * request with a fresh id and a user wait count. answer pops the front entry and calls its
 * callback with the chosen button index. Every change to the queue marks the alert as changed for
 * the next change batch. alert, confirm and confirmDestroy wrap show in waits that complete once a
 * button is chosen; the confirm forms yield true only for the second, accepting button.
 */
#include "toolkit/Alerts.hpp"

#include "toolkit/Views.hpp"

#include "core/Errors.hpp"

#include <deque>

namespace toolkit {
namespace {
struct Queued {
    AlertRequest request;
    std::function<void(std::size_t)> answered;
    // Lives exactly as long as its queue entry, so answering or clearing the alert ends it.
    std::unique_ptr<core::UiLoop::WaitCount> count;
};
std::deque<Queued>& queue() {
    static std::deque<Queued> alerts;
    return alerts;
}
// Ids start at 1 and rise by one for each alert shown in the process.
std::uint64_t nextId = 1;

// An error no handler of the application's takes becomes a plain problem alert.
const bool problemAlertInstalled = [] {
    core::setFallbackErrorHandler([](const std::exception_ptr& error) {
        AlertCenter::show("Problem", core::errorMessage(error), {{"OK", AlertButtonRole::Dismiss}},
                          [](std::size_t) {});
    });
    // The value exists only so the fallback handler is installed while this file's statics are set
    // up.
    return true;
}();
} // namespace

void AlertCenter::show(std::string title, std::string message, std::vector<AlertButton> buttons,
                       std::function<void(std::size_t)> answered) {
    Queued queued{{nextId++, std::move(title), std::move(message), std::move(buttons)},
                  std::move(answered),
                  std::make_unique<core::UiLoop::WaitCount>(core::UiLoop::WaitKind::User)};
    queue().push_back(std::move(queued));
    Changes::markAlert();
}

const AlertRequest* AlertCenter::current() {
    return queue().empty() ? nullptr : &queue().front().request;
}

bool AlertCenter::answer(std::size_t buttonIndex) {
    // A stale or out-of-range answer leaves the queue as it is: with two buttons, index 2 returns
    // false.
    if (queue().empty() || buttonIndex >= queue().front().request.buttons.size()) {
        return false;
    }
    // Taken off the queue before the callback runs, so current() already names the next alert, and
    // an alert the callback shows queues behind it.
    auto answered = std::move(queue().front());
    queue().pop_front();
    Changes::markAlert();
    answered.answered(buttonIndex);
    return true;
}

std::size_t AlertCenter::queued() {
    return queue().size();
}

void AlertCenter::clear() {
    // Moved out first: dropping a waiting flow may queue nothing, but must not see a half queue.
    auto dropped = std::move(queue());
    queue().clear();
    dropped.clear();
}

core::Wait<void> alert(std::string_view title, std::string_view message, std::string_view dismiss) {
    auto completer = std::make_shared<core::Completer<void>>();
    auto wait = completer->wait();
    AlertCenter::show(std::string(title), std::string(message),
                      {{std::string(dismiss), AlertButtonRole::Dismiss}},
                      [completer](std::size_t) { completer->complete(); });
    return wait;
}

namespace {

core::Wait<bool> askToAccept(std::string_view title, std::string_view message,
                             std::string_view accept, std::string_view cancel, bool destroys) {
    auto completer = std::make_shared<core::Completer<bool>>();
    auto wait = completer->wait();
    // Cancel first, as the platform lays out the buttons.
    AlertCenter::show(std::string(title), std::string(message),
                      {{std::string(cancel), AlertButtonRole::Cancel},
                       {std::string(accept), AlertButtonRole::Accept, destroys}},
                      [completer](std::size_t index) { completer->complete(index == 1); });
    return wait;
}

} // namespace

core::Wait<bool> confirm(std::string_view title, std::string_view message, std::string_view accept,
                         std::string_view cancel) {
    return askToAccept(title, message, accept, cancel, false);
}

core::Wait<bool> confirmDestroy(std::string_view title, std::string_view message,
                                std::string_view accept, std::string_view cancel) {
    return askToAccept(title, message, accept, cancel, true);
}

} // namespace toolkit
