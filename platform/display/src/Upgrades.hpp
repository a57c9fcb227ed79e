#pragma once
// Where a request for a page's socket goes once it is let in. Declared apart from the sessions
// themselves so that the HTTP session needs none of Beast's WebSocket.
#include "Server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <memory>

namespace display::detail {

using UpgradeRequest = boost::beast::http::request<boost::beast::http::empty_body>;

// Takes the connection as a page's socket (SocketSession).
void openPageSocket(std::shared_ptr<Server> server, boost::asio::ip::tcp::socket socket,
                    UpgradeRequest request);

// A page past the limit of pages is told so on a socket that then closes: a refused upgrade
// would tell its script nothing, and it would try again at once and for ever.
void turnAwayPage(std::shared_ptr<Server> server, boost::asio::ip::tcp::socket socket,
                  UpgradeRequest request);

} // namespace display::detail
