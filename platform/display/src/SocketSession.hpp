#pragma once
// A page's WebSocket: the window's state goes out on it and the page's touches come in. What waits
// to go out is queued per page, in order; a page too slow to read its changes gets one snapshot.
#include "PageSocket.hpp"
#include "Server.hpp"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace display::detail {

class SocketSession final : public PageSocket, public std::enable_shared_from_this<SocketSession> {
public:
    SocketSession(std::shared_ptr<Server> server, boost::asio::ip::tcp::socket socket);
    ~SocketSession() override;

    void accept(boost::beast::http::request<boost::beast::http::empty_body> request);

    bool isOpen() const override { return open_; }
    std::optional<bool> visibility() const override { return visible_; }
    void sendSnapshot(std::shared_ptr<const std::string> body) override;
    void sendChanges(std::shared_ptr<const std::string> body) override;
    void shutdown() override;
    std::size_t backlog() const override {
        return queuedBytes_ + (writing_ && out_.body.held() ? out_.body->size() : 0);
    }

private:
    // A message in a page's queue, counted with what waits for every page for as long as it is
    // there.
    class Held {
    public:
        Held() = default;
        Held(QueuedBytes& queued, std::shared_ptr<const std::string> body)
            : queued_(&queued), body_(std::move(body)) {
            queued_->hold(*body_);
        }
        Held(Held&& other) noexcept
            : queued_(std::exchange(other.queued_, nullptr)), body_(std::move(other.body_)) {}
        Held& operator=(Held&& other) noexcept {
            if (this != &other) {
                reset();
                queued_ = std::exchange(other.queued_, nullptr);
                body_ = std::move(other.body_);
            }
            return *this;
        }
        ~Held() { reset(); }
        void reset() {
            if (queued_ && body_) {
                queued_->release(*body_);
            }
            queued_ = nullptr;
            body_.reset();
        }
        bool held() const { return body_ != nullptr; }
        const std::string& operator*() const { return *body_; }
        const std::string* operator->() const { return body_.get(); }

    private:
        QueuedBytes* queued_ = nullptr;
        std::shared_ptr<const std::string> body_;
    };

    struct Outgoing {
        enum Kind { Snapshot, Changes, Reply } kind;
        Held body;
        std::uint64_t ack = 0; // the page's newest message handled when this was queued
    };

    void onAccepted(boost::beast::error_code error);
    void read();
    void onRead(boost::beast::error_code error);
    void handle(const std::string& text);
    // A request for what a list shows (rows, or a typed search): held, so that only the newest of
    // a view's requests that came in together is answered.
    void holdRequest(nlohmann::json message, std::optional<std::uint64_t> seq);
    void answerHeldLater();
    void answerHeld();
    void apply(const nlohmann::json& message, std::optional<std::uint64_t> seq);
    void reply(std::string text);
    void queue(Outgoing outgoing);
    void write();
    void leave();

    std::shared_ptr<Server> server_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::http::request<boost::beast::http::empty_body> request_;
    boost::beast::flat_buffer buffer_;
    bool open_ = false;
    bool left_ = false;
    std::optional<bool> visible_;
    std::uint64_t ack_ = 0;
    bool writing_ = false;
    Outgoing out_{Outgoing::Reply, {}, 0};
    std::string head_;
    std::deque<Outgoing> outbox_;
    std::size_t queuedBytes_ = 0;
    std::size_t replies_ = 0;
    struct HeldRequest {
        nlohmann::json message;
        std::optional<std::uint64_t> seq;
    };
    std::vector<HeldRequest> heldRequests_;
    std::size_t requestsCame_ = 0; // held requests that came since the answer was put off
    int quietTurns_ = 0;
    bool answerPosted_ = false;
};

} // namespace display::detail
