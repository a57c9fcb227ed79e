#pragma once
// The HTTP client of the platform: GET requests that resume on the UI loop.
#include <toolkit/Flow.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// A failed exchange: no connection, a time-out, a broken or oversized reply. The message is the
// one the transfer layer gives.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpResponse {
    int status = 0;
    // The headers of the final response (after redirects), in order, names as sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;    // as received
    std::string address; // where the body came from, after redirects

    // The first header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
    // The body as UTF-8 text, read in the charset the response declares (net/TextDecoding.hpp).
    std::string text() const;
};

// One client per exchange, with its base address. Transfers run off the UI thread and their
// completions are delivered on the UI loop; each keeps the loop from being idle until then, and
// a loop reset drops what is still in flight. A request in flight does not need its client: the
// client may be dropped once get() has been called. Only the UI thread uses clients.
class HttpClient {
public:
    static constexpr std::size_t defaultMaxBodySize = 16u << 20;
    static constexpr long maxRedirects = 10;

    // Throws std::invalid_argument unless `baseAddress` is absolute.
    explicit HttpClient(std::string baseAddress);

    const std::string& baseAddress() const { return baseAddress_; }
    std::chrono::milliseconds timeout() const { return timeout_; }
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    std::size_t maxBodySize() const { return maxBodySize_; }
    void setMaxBodySize(std::size_t bytes) { maxBodySize_ = bytes; }

    // GET of `relativeAddress` resolved against the base address; completes once the whole body
    // has been read, whatever the status, and fails with HttpError when the exchange fails.
    toolkit::Wait<HttpResponse> get(std::string_view relativeAddress) const;

    // The overall time-out new clients start with (100 seconds unless changed).
    static std::chrono::milliseconds defaultTimeout();
    static void setDefaultTimeout(std::chrono::milliseconds timeout);

private:
    std::string baseAddress_;
    std::chrono::milliseconds timeout_;
    std::size_t maxBodySize_ = defaultMaxBodySize;
};

} // namespace net
