#include "SocketSession.hpp"

#include "Upgrades.hpp"

#include "Actions.hpp"
#include "PageMessage.hpp"

#include <core/Errors.hpp>
#include <toolkit/Changes.hpp>

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

namespace display::detail {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using namespace std::chrono_literals;

// Replies (pongs, acks) waiting behind a slow reader; more are dropped.
constexpr std::size_t MaxQueuedReplies = 64;
// Changes waiting behind a slow reader before they are given up for one snapshot.
constexpr std::size_t MaxQueuedMessages = 256;
constexpr std::size_t MaxQueuedBytes = std::size_t{64} * 1024 * 1024;
// Views whose requests for rows wait together; a request for one more answers them first.
constexpr std::size_t MaxHeldRequests = 8;
// Turns of the loop without a request coming in before the held ones are answered: a message
// already read into the socket's buffer takes a turn or two to reach us.
constexpr int QuietTurns = 3;

} // namespace

SocketSession::SocketSession(std::shared_ptr<Server> server, tcp::socket socket)
    : server_(std::move(server)), ws_(std::move(socket)) {
    trusted = true; // made only after its request showed the token
    server_->add(*this);
    server_->addSocket(*this);
}

SocketSession::~SocketSession() {
    server_->remove(*this);
    leave();
}

void SocketSession::accept(http::request<http::empty_body> request) {
    request_ = std::move(request);
    ws_.set_option(websocket::stream_base::timeout{30s, 60s, true});
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
        response.set(http::field::server, "device-screen");
    }));
    ws_.read_message_max(Server::MaxMessageBytes);
    ws_.async_accept(request_, [self = shared_from_this()](beast::error_code error) {
        self->onAccepted(error);
    });
}

void SocketSession::sendSnapshot(std::shared_ptr<const std::string> body) {
    if (!open_) {
        return;
    }
    std::erase_if(outbox_, [](const Outgoing& out) { return out.kind != Outgoing::Reply; });
    queuedBytes_ = 0;
    for (const auto& out : outbox_) {
        queuedBytes_ += out.body->size();
    }
    queue({Outgoing::Snapshot, Held(server_->queued(), std::move(body)), ack_});
}

void SocketSession::sendChanges(std::shared_ptr<const std::string> body) {
    if (!open_) {
        return;
    }
    if (outbox_.size() >= MaxQueuedMessages || queuedBytes_ + body->size() > MaxQueuedBytes) {
        sendSnapshot(server_->snapshot());
        return;
    }
    queue({Outgoing::Changes, Held(server_->queued(), std::move(body)), ack_});
}

void SocketSession::shutdown() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    leave();
}

void SocketSession::onAccepted(beast::error_code error) {
    if (error) {
        return;
    }
    open_ = true;
    server_->joined(*this);
    read();
}

void SocketSession::read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
        self->onRead(error);
    });
}

void SocketSession::onRead(beast::error_code error) {
    if (error) {
        leave();
        return;
    }
    if (ws_.got_text()) {
        handle(beast::buffers_to_string(buffer_.data()));
    }
    buffer_.consume(buffer_.size());
    read();
}

void SocketSession::handle(const std::string& text) {
    try {
        json message = readPageMessage(text);
        if (message.is_discarded() || !message.is_object()) {
            return;
        }
        std::optional<std::uint64_t> seq;
        if (auto found = message.find("seq"); found != message.end()) {
            if (!found->is_number_unsigned()) {
                return;
            }
            seq = found->get<std::uint64_t>();
        }
        auto type = message.find("type");
        if (type == message.end() || !type->is_string()) {
            return;
        }
        if (*type == "rows" || *type == "seek") {
            holdRequest(std::move(message), seq);
            return;
        }
        // Whatever else the page sent comes after the requests before it.
        answerHeld();
        if (*type == "ping") {
            reply(seq ? R"({"type":"pong","seq":)" + std::to_string(*seq) + "}"
                      : std::string(R"({"type":"pong"})"));
            return;
        }
        if (*type == "visibility") {
            auto visible = message.find("visible");
            if (visible != message.end() && visible->is_boolean()) {
                visible_ = visible->get<bool>();
                server_->visibilityChanged();
            }
        } else if (*type == "textSize") {
            // The device's setting, not a touch of the window: taken under an alert too.
            auto size = message.find("size");
            if (size != message.end() && size->is_string()) {
                server_->chooseTextSize(size->get<std::string>());
            }
        } else if (*type == "appearance") {
            auto appearance = message.find("appearance");
            if (appearance != message.end() && appearance->is_string()) {
                server_->chooseAppearance(appearance->get<std::string>());
            }
        } else if (*type == "language") {
            // The device's setting too.
            auto language = message.find("language");
            if (language != message.end() && language->is_string()) {
                server_->chooseLanguage(language->get<std::string>());
            }
        } else {
            apply(message, seq);
            return;
        }
        apply(json(), seq);
    } catch (...) {
        // What the application's own handlers let escape is the application's error.
        core::reportUnhandledError(std::current_exception());
    }
}

void SocketSession::apply(const json& message, std::optional<std::uint64_t> seq) {
    if (!message.is_null()) {
        applyAction(message);
    }
    if (seq) {
        ack_ = std::max(ack_, *seq);
        // The changes this message made go out after this turn and carry its number; a
        // message that changed nothing is confirmed at once, so the page still learns that
        // it was handled.
        if (!toolkit::Changes::pending()) {
            reply(R"({"type":"ack","ack":)" + std::to_string(ack_) + "}");
        }
    }
}

void SocketSession::holdRequest(json message, std::optional<std::uint64_t> seq) {
    const auto sameAsked = [&](const HeldRequest& held) {
        return held.message["type"] == message["type"] && held.message["view"] == message["view"];
    };
    auto found = std::find_if(heldRequests_.begin(), heldRequests_.end(), sameAsked);
    if (found != heldRequests_.end()) {
        // Superseded: its number is confirmed with the newer one's.
        *found = {std::move(message), seq ? seq : found->seq};
    } else {
        if (heldRequests_.size() >= MaxHeldRequests) {
            answerHeld();
        }
        heldRequests_.push_back({std::move(message), seq});
    }
    ++requestsCame_;
    if (!std::exchange(answerPosted_, true)) {
        asio::post(ws_.get_executor(), [self = shared_from_this()] { self->answerHeldLater(); });
    }
}

void SocketSession::answerHeldLater() {
    // Requests still coming in (already read, or waiting in the socket) are taken first: the
    // answer waits for a turn of the loop in which none came and the socket holds nothing more.
    if (!open_) {
        heldRequests_.clear();
        answerPosted_ = false;
        return;
    }
    beast::error_code failed;
    const bool waiting = beast::get_lowest_layer(ws_).socket().available(failed) > 0 && !failed;
    quietTurns_ = std::exchange(requestsCame_, 0) > 0 || waiting ? 0 : quietTurns_ + 1;
    if (quietTurns_ < QuietTurns) {
        asio::post(ws_.get_executor(), [self = shared_from_this()] { self->answerHeldLater(); });
        return;
    }
    quietTurns_ = 0;
    answerPosted_ = false;
    answerHeld();
}

void SocketSession::answerHeld() {
    auto held = std::exchange(heldRequests_, {});
    for (auto& request : held) {
        try {
            apply(request.message, request.seq);
        } catch (...) {
            core::reportUnhandledError(std::current_exception());
        }
    }
}

void SocketSession::reply(std::string text) {
    if (replies_ < MaxQueuedReplies) {
        ++replies_;
        queue({Outgoing::Reply,
               Held(server_->queued(), std::make_shared<const std::string>(std::move(text))), 0});
    }
}

void SocketSession::queue(Outgoing outgoing) {
    queuedBytes_ += outgoing.body->size();
    outbox_.push_back(std::move(outgoing));
    write();
}

void SocketSession::write() {
    if (writing_ || !open_ || outbox_.empty()) {
        return;
    }
    out_ = std::move(outbox_.front());
    outbox_.pop_front();
    queuedBytes_ -= std::min(queuedBytes_, out_.body->size());
    std::string_view body = *out_.body;
    std::string_view tail;
    switch (out_.kind) {
    case Outgoing::Reply:
        --replies_;
        head_.clear();
        break;
    case Outgoing::Snapshot:
        head_ = R"({"type":"state","ack":)" + std::to_string(out_.ack) + R"(,"state":)";
        tail = "}";
        break;
    case Outgoing::Changes:
        // The body is an object of its own: its members join the message's.
        head_ = R"({"type":"change","ack":)" + std::to_string(out_.ack) + ",";
        body.remove_prefix(1);
        break;
    }
    const std::array<asio::const_buffer, 3> buffers{asio::buffer(head_), asio::buffer(body),
                                                    asio::buffer(tail)};
    writing_ = true;
    ws_.text(true);
    ws_.async_write(buffers, [self = shared_from_this()](beast::error_code error, std::size_t) {
        self->writing_ = false;
        self->out_.body.reset();
        if (error) {
            self->leave();
            return;
        }
        self->write();
    });
}

void SocketSession::leave() {
    if (!left_) {
        left_ = true;
        const bool wasOpen = std::exchange(open_, false);
        outbox_.clear();
        queuedBytes_ = 0;
        replies_ = 0;
        server_->removeSocket(*this);
        if (wasOpen) {
            server_->left(*this);
        }
    }
}

void openPageSocket(std::shared_ptr<Server> server, tcp::socket socket, UpgradeRequest request) {
    std::make_shared<SocketSession>(std::move(server), std::move(socket))
        ->accept(std::move(request));
}

} // namespace display::detail
