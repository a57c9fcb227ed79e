#pragma once
// A browser's HTTP connection: its requests are checked for the host, the token and the origin, the
// page's files are served on it, and a request for the socket becomes a page's WebSocket.
#include "Server.hpp"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace display::detail {

class HttpSession : public Connection, public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(std::shared_ptr<Server> server, boost::asio::ip::tcp::socket socket);
    ~HttpSession() override;

    void read();
    void shutdown() override;

    bool stalled() const override { return buffer_.size() > 0; }
    bool arriving() const override;

private:
    static constexpr std::size_t MaxHeaderBytes = std::size_t{8} * 1024;

    void onRead(boost::beast::error_code error);
    void upgrade(std::string_view path);
    void respond(boost::beast::http::status status, std::string_view type, std::string body);
    // One of the page's files: compressed when the browser accepts gzip, with its validator, and
    // as "not modified" when the browser holds it already.
    void respondWithFile(const Server::WebFile& file);
    using Response = boost::beast::http::response<boost::beast::http::string_body>;
    Response startResponse(boost::beast::http::status status, std::string_view type) const;
    void send(std::shared_ptr<Response> response);

    std::shared_ptr<Server> server_;
    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_{MaxHeaderBytes};
    std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> parser_;
    bool keepAlive_ = false;
};

} // namespace display::detail
