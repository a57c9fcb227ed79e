/*
 * Serves one browser connection, one request at a time. Each request is read by a fresh
 * header-only parser. Its Host, token and Origin are checked against the server, and then either a
 * page file is answered or the connection is handed over as a page's WebSocket, or as a
 * turned-away one when the sockets are full. Replies go through startResponse and send, and send
 * reads again only when the request asked for keep-alive. The session registers with the server
 * for its lifetime, and shared_from_this in each handler is what keeps it alive between
 * operations.
 */
#include "HttpSession.hpp"

#include "TurnedAway.hpp"
#include "Upgrades.hpp"

#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <utility>

namespace display::detail {
namespace {
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;
using namespace std::chrono_literals;

// How long a connection that showed the token may take over its next request (a browser keeps
// one open between its requests); one that has not gets the screen's short deadline.
constexpr auto TrustedRequestTimeout = 30s;

// The query is cut off: "/app.js?token=x" gives "/app.js", and a target with no '?' is returned
// whole.
std::string_view pathOf(std::string_view target) {
    return target.substr(0, target.find('?'));
}

void addCommonHeaders(http::response<http::string_body>& response) {
    response.set(http::field::server, "device-screen");
    response.set(http::field::cache_control, "no-store");
    // The token is in the page's address: no referrer leaves with the pictures it loads.
    response.set("Referrer-Policy", "no-referrer");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
}

// Only spaces and tabs are removed: "  gzip \t" gives "gzip", and a value of blanks alone gives an
// empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// An ASCII comparison that ignores case, so "GZip" matches "gzip".
bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Calls `each` with every element of a comma-separated header value, trimmed.
template <class Each> void forEachElement(std::string_view value, Each each) {
    // Empty elements are passed on too: "a,,b" gives "a", "" and "b", while a trailing comma as in
    // "a," gives only "a".
    while (!value.empty()) {
        const auto comma = value.find(',');
        each(trimmed(value.substr(0, comma)));
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
}

// Whether an Accept-Encoding value takes gzip: named, else by "*", with a weight above 0.
bool acceptsGzip(std::string_view accepted) {
    // A named gzip entry overrides "*", and a later entry overrides an earlier one. For example
    // "gzip;q=0, *" gives false, "*;q=0.1" gives true, and an empty header gives false.
    std::optional<bool> gzip;
    std::optional<bool> any;
    forEachElement(accepted, [&](std::string_view coding) {
        const auto semicolon = coding.find(';');
        const auto name = trimmed(coding.substr(0, semicolon));
        bool takes = true;
        if (semicolon != std::string_view::npos) {
            auto weight = trimmed(coding.substr(semicolon + 1));
            if (weight.starts_with("q=") || weight.starts_with("Q=")) {
                weight.remove_prefix(2);
                // A weight made only of '0' and '.' refuses the coding: "q=0.000" refuses and
                // "q=0.5" accepts, and so does an empty "q=".
                takes = weight.find_first_not_of("0.") != std::string_view::npos;
            }
        }
        if (sameLetters(name, "gzip")) {
            gzip = takes;
        } else if (name == "*") {
            any = takes;
        }
    });
    return gzip.value_or(any.value_or(false));
}

// Whether an If-None-Match value names `tag` (weakly compared, as the method asks) or is "*".
bool namesTag(std::string_view value, std::string_view tag) {
    bool named = false;
    forEachElement(value, [&](std::string_view given) {
        // Dropping the weak prefix lets a weak tag match the same strong tag.
        if (given.starts_with("W/")) {
            given.remove_prefix(2);
        }
        named = named || given == tag || given == "*";
    });
    return named;
}

} // namespace

HttpSession::HttpSession(std::shared_ptr<Server> server, tcp::socket socket)
    : server_(std::move(server)), stream_(std::move(socket)) {
    server_->add(*this);
}

HttpSession::~HttpSession() {
    server_->remove(*this);
}

void HttpSession::read() {
    // A new parser is built for each request. With a body limit of 0, any request that carries a
    // body fails the read, and the session then ends.
    parser_.emplace();
    parser_->header_limit(MaxHeaderBytes);
    parser_->body_limit(0);
    // A connection that has already shown the token gets the long wait for its next request, and
    // any other gets the server's deadline.
    stream_.expires_after(trusted ? std::chrono::milliseconds(TrustedRequestTimeout)
                                  : server_->requestDeadline());
    // The handler holds the session; when no read or write is pending, the last reference goes and
    // the destructor unregisters it.
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
}

void HttpSession::shutdown() {
    beast::error_code ignored;
    // Closing the socket makes any pending read or write finish with an error, which releases the
    // session.
    stream_.socket().close(ignored);
}

bool HttpSession::arriving() const {
    beast::error_code ignored;
    // Counts bytes the system has received that no read has taken yet.
    return stream_.socket().available(ignored) > 0;
}

void HttpSession::onRead(beast::error_code error) {
    if (error) {
        return; // closed, timed out or malformed: the connection ends with the session
    }
    const auto& request = parser_->get();
    // Keep-alive is taken from this request and decides, in send, whether another request is read.
    keepAlive_ = request.keep_alive();
    const std::string_view target(request.target().data(), request.target().size());
    // A second Host or Origin could be read differently by whatever stands in between.
    if (request.count(http::field::host) > 1 || request.count(http::field::origin) > 1) {
        keepAlive_ = false;
        respond(http::status::bad_request, "text/plain; charset=utf-8", "Bad request\n");
        return;
    }
    const auto host = request[http::field::host];
    // The host is checked before the token, and both failures get the same refusal page.
    if (!server_->hostAllowed(std::string_view(host.data(), host.size())) ||
        !server_->tokenAllowed(target)) {
        respond(http::status::forbidden, "text/html; charset=utf-8", std::string(RefusedPage));
        return;
    }
    trusted = true;
    const auto path = pathOf(target);
    // An upgrade is decided before the method check, so the socket request never reaches the GET
    // file path.
    if (websocket::is_upgrade(request)) {
        upgrade(path);
        return;
    }
    // Only GET is served; HEAD and every other method get 405.
    if (request.method() != http::verb::get) {
        respond(http::status::method_not_allowed, "text/plain; charset=utf-8",
                "Method not allowed\n");
    } else if (const auto* file = server_->webFile(path)) {
        respondWithFile(*file);
    } else {
        respond(http::status::not_found, "text/plain; charset=utf-8", "Not found\n");
    }
}

void HttpSession::upgrade(std::string_view path) {
    const auto origin = parser_->get()[http::field::origin];
    if (!server_->originAllowed(std::string_view(origin.data(), origin.size()))) {
        respond(http::status::forbidden, "text/plain; charset=utf-8", "Forbidden\n");
    } else if (path != "/socket") {
        respond(http::status::not_found, "text/plain; charset=utf-8", "Not found\n");
    } else if (server_->socketsFull()) {
        // The stream's timer is cleared before the socket is released, so the deadline cannot
        // close the socket after it changes hands; the parsed request goes along with it.
        stream_.expires_never();
        turnAwayPage(server_, stream_.release_socket(), parser_->release());
    } else {
        stream_.expires_never();
        openPageSocket(server_, stream_.release_socket(), parser_->release());
    }
}

HttpSession::Response HttpSession::startResponse(http::status status, std::string_view type) const {
    // 11 is HTTP/1.1.
    Response response(status, 11);
    addCommonHeaders(response);
    response.set(http::field::content_type, beast::string_view(type.data(), type.size()));
    // The content security policy is sent only with HTML responses.
    if (type.starts_with("text/html")) {
        response.set("Content-Security-Policy",
                     "default-src 'none'; script-src 'self'; style-src 'self'; "
                     "img-src http: https: data:; connect-src 'self'; base-uri 'none'; "
                     "form-action 'none'; frame-ancestors 'none'");
    }
    return response;
}

void HttpSession::respond(http::status status, std::string_view type, std::string body) {
    auto response = std::make_shared<Response>(startResponse(status, type));
    response->body() = std::move(body);
    send(std::move(response));
}

void HttpSession::respondWithFile(const Server::WebFile& file) {
    const auto& request = parser_->get();
    const auto header = [&](http::field field) {
        const auto value = request[field];
        return std::string_view(value.data(), value.size());
    };
    auto response = std::make_shared<Response>(startResponse(http::status::ok, file.type));
    // A browser may keep the page's files, and asks whether each is still the same before it
    // uses it again: a reload costs a "not modified" per file.
    response->set(http::field::cache_control, "no-cache");
    response->set(http::field::etag, file.tag);
    // The body differs with Accept-Encoding, so caches are told to key on it.
    response->set(http::field::vary, "Accept-Encoding");
    // The validator is checked before the encoding: a match gives 304 with neither a body nor a
    // content type.
    if (namesTag(header(http::field::if_none_match), file.tag)) {
        response->result(http::status::not_modified);
        response->erase(http::field::content_type);
    } else if (!file.gzipped.empty() && acceptsGzip(header(http::field::accept_encoding))) {
        response->set(http::field::content_encoding, "gzip");
        response->body() = file.gzipped;
    } else {
        response->body() = file.text;
    }
    send(std::move(response));
}

void HttpSession::send(std::shared_ptr<Response> response) {
    response->keep_alive(keepAlive_);
    // Sets Content-Length and the framing from the body just assigned.
    response->prepare_payload();
    auto& message = *response;
    http::async_write(stream_, message,
                      [self = shared_from_this(),
                       response = std::move(response)](beast::error_code error, std::size_t) {
                          if (error) {
                              return;
                          }
                          if (self->keepAlive_) {
                              self->read();
                          } else {
                              beast::error_code ignored;
                              // Without keep-alive only the sending side is shut, and the session
                              // ends once no handler holds it.
                              self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          }
                      });
}

} // namespace display::detail
