/*
 * Sets up the page's server and answers its requests. The constructor binds the listener and
 * derives host, origin and page address from the bound port and a fresh token. It also prepares
 * every page file once, with the token filled in, gzipped, and given an entity tag. start() then
 * subscribes to window changes and begins accepting. The request checks compare against the
 * strings built here, and sockets_ records page sockets from their construction until they leave.
 */
#include "Server.hpp"

#include "Token.hpp"

#include <toolkit/Changes.hpp>

#include <fmt/format.h>
#include <zlib.h>

#include <cstdint>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace display::web {
// Each file of the page (web/) by name, beside its text.
std::vector<std::pair<std::string_view, std::string_view>> files();
} // namespace display::web

namespace display::detail {
namespace {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The value of `key` in the target's query, if present.
std::optional<std::string_view> queryValue(std::string_view target, std::string_view key) {
    // Everything after the first '?' is the query, split at '&'; the first pair whose name equals
    // `key` wins, with no percent-decoding. For example "/?a=1&token=ab" gives "ab" for "token",
    // while "/?token" gives none because a pair without '=' is skipped.
    auto mark = target.find('?');
    if (mark == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
        auto end = query.find('&');
        std::string_view pair = query.substr(0, end);
        auto equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == key) {
            return pair.substr(equals + 1);
        }
        if (end == std::string_view::npos) {
            break;
        }
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::string contentTypeOf(std::string_view name) {
    if (name.ends_with(".html")) {
        return "text/html; charset=utf-8";
    }
    if (name.ends_with(".css")) {
        return "text/css; charset=utf-8";
    }
    if (name.ends_with(".js")) {
        return "text/javascript; charset=utf-8";
    }
    return "text/plain; charset=utf-8";
}

// The text as a gzip stream, or empty when compressing fails or saves nothing.
std::string gzipped(std::string_view text) {
    // Zero-initialized so that zlib uses its default allocators.
    z_stream stream{};
    // 15 bits of window, +16: a gzip header and trailer around the deflated data.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return {};
    }
    // Sized to deflateBound so that one deflate call with Z_FINISH can write the whole stream;
    // Z_STREAM_END below confirms it did.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Empty unless the stream finished and is smaller than the text. A 10-byte text never
    // qualifies, since gzip's header and trailer alone add 18 bytes.
    return result == Z_STREAM_END && out.size() < text.size() ? out : std::string();
}

// A validator of the text: FNV-1a over its bytes, quoted as an entity tag.
std::string entityTag(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    // Sixteen zero-padded hex digits inside double quotes, as entity-tag syntax requires; the tag
    // changes only when the text does.
    return fmt::format("\"{:016x}\"", hash);
}

std::string hostOf(const asio::ip::address& address, std::uint16_t port) {
    auto text = address.to_string();
    // An IPv6 literal is bracketed so its colons aren't read as the port's, e.g. ::1 on 8080 gives
    // "[::1]:8080", the exact Host that hostAllowed accepts.
    if (address.is_v6()) {
        text = "[" + text + "]";
    }
    return text + ":" + std::to_string(port);
}

} // namespace

Server::Server(asio::io_context& io, const Settings& settings, Lifecycle lifecycle)
    : io_(io), acceptor_(io), retry_(io), room_(io), lifecycle_(std::move(lifecycle)),
      token_(makeToken()), requestDeadline_(settings.requestDeadline),
      admission_(settings.maxConnections), queued_(settings.queuedBytesLimit) {
    // The throwing asio overloads are used, so a bad address or a failed bind or listen throws out
    // of the constructor.
    const auto address = asio::ip::make_address(settings.address);
    const tcp::endpoint endpoint(address, settings.port);
    acceptor_.open(endpoint.protocol());
    // Lets a restarted server bind while old connections on the port linger.
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
    // Read back from the socket so that, when port 0 is asked for, host and origin carry the port
    // the system chose.
    port_ = acceptor_.local_endpoint().port();
    host_ = hostOf(address, port_);
    origin_ = "http://" + host_;
    address_ = origin_ + "/?token=" + token_;

    // The page and its modules name one another with the token, so that the browser shows it
    // on every request.
    for (const auto& [name, text] : web::files()) {
        // index.html is served at "/", every other file at "/" plus its name.
        auto& file = files_[name == "index.html" ? "/" : "/" + std::string(name)];
        file.type = contentTypeOf(name);
        file.text = text;
        static constexpr std::string_view Placeholder = "__TOKEN__";
        for (auto at = file.text.find(Placeholder); at != std::string::npos;
             at = file.text.find(Placeholder, at + token_.size())) {
            file.text.replace(at, Placeholder.size(), token_);
        }
        // Compressed and tagged after the token is filled in, so both match the text that is
        // served.
        file.gzipped = gzipped(file.text);
        file.tag = entityTag(file.text);
    }
}

void Server::start() {
    // The observer holds only a weak pointer, so it never keeps the server alive and ignores
    // batches once the server is gone. start() needs a shared owner, because weak_from_this is
    // empty without one.
    toolkit::Changes::observe([weak = weak_from_this()](const toolkit::ChangeBatch& batch) {
        if (auto server = weak.lock()) {
            // The body is passed as a function so the batch is only written into JSON when send
            // goes on to write it.
            server->send([&] { return server->changes_.write(batch, server->foreground()); });
        }
    });
    accept();
}

void Server::close() {
    // A second close returns at once.
    if (std::exchange(closed_, true)) {
        return;
    }
    boost::system::error_code ignored;
    // The error is ignored; closing also ends the pending accept.
    acceptor_.close(ignored);
    retry_.cancel();
    room_.cancel();
    admission_.closeAll();
}

const Server::WebFile* Server::webFile(std::string_view path) const {
    auto found = files_.find(path);
    return found == files_.end() ? nullptr : &found->second;
}

bool Server::hostAllowed(std::string_view host) const {
    return host == host_;
}

bool Server::originAllowed(std::string_view origin) const {
    return origin == origin_;
}

bool Server::tokenAllowed(std::string_view target) const {
    // A target with no token in its query is refused.
    auto given = queryValue(target, "token");
    return given && sameSecret(*given, token_);
}

std::size_t Server::connectedPages() const {
    // Sessions are in sockets_ from their construction, before their handshake, so only the open
    // ones are counted.
    std::size_t open = 0;
    for (auto* session : sockets_) {
        open += session->isOpen() ? 1 : 0;
    }
    return open;
}

void Server::addSocket(PageSocket& session) {
    sockets_.insert(&session);
}

void Server::removeSocket(PageSocket& session) {
    sockets_.erase(&session);
}

} // namespace display::detail
