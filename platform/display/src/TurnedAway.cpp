#include "Upgrades.hpp"

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <utility>

namespace display::detail {
namespace {
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;
using namespace std::chrono_literals;

// A page past the limit of pages is told so on a socket that then closes: a refused upgrade
// would tell its script nothing, and it would try again at once and for ever.
class TurnedAwaySession : public Connection,
                          public std::enable_shared_from_this<TurnedAwaySession> {
public:
    TurnedAwaySession(std::shared_ptr<Server> server, boost::asio::ip::tcp::socket socket);
    ~TurnedAwaySession() override;

    void accept(boost::beast::http::request<boost::beast::http::empty_body> request);
    void shutdown() override;

private:
    std::shared_ptr<Server> server_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::http::request<boost::beast::http::empty_body> request_;
};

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

void turnAwayPage(std::shared_ptr<Server> server, tcp::socket socket, UpgradeRequest request) {
    std::make_shared<TurnedAwaySession>(std::move(server), std::move(socket))
        ->accept(std::move(request));
}

} // namespace display::detail
