#pragma once
// What the server asks of a page's socket. The socket itself (SocketSession) is Beast's
// WebSocket stream; the server's own units see only this, so they need none of Beast.
#include "Admission.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace display::detail {

class PageSocket : public Connection {
public:
    virtual bool isOpen() const = 0;
    // Whether the page is shown; none until the page has said.
    virtual std::optional<bool> visibility() const = 0;

    // The whole window: the changes still waiting to go out are in it (replies stay).
    virtual void sendSnapshot(std::shared_ptr<const std::string> body) = 0;

    // One loop turn's changes. They go out in order, none dropped; a reader so slow that they
    // pile up gets one whole snapshot instead.
    virtual void sendChanges(std::shared_ptr<const std::string> body) = 0;

    // Bytes of messages waiting for this page, the one being written included.
    virtual std::size_t backlog() const = 0;
};

} // namespace display::detail
