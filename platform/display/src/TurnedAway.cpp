#include "TurnedAway.hpp"

#include <chrono>
#include <utility>

namespace display::detail {
namespace {
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;
using namespace std::chrono_literals;
} // namespace

TurnedAwaySession::TurnedAwaySession(std::shared_ptr<Server> server, tcp::socket socket)
    : server_(std::move(server)), ws_(std::move(socket)) {
    trusted = true; // made only after its request showed the token
    server_->add(*this);
}

TurnedAwaySession::~TurnedAwaySession() {
    server_->remove(*this);
}

void TurnedAwaySession::accept(http::request<http::empty_body> request) {
    request_ = std::move(request);
    ws_.set_option(websocket::stream_base::timeout{5s, 5s, false});
    ws_.async_accept(request_, [self = shared_from_this()](beast::error_code error) {
        if (error) {
            return;
        }
        self->ws_.async_close(
            websocket::close_reason(websocket::close_code::try_again_later, "Too many pages"),
            [self](beast::error_code) {});
    });
}

void TurnedAwaySession::shutdown() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
}

} // namespace display::detail
