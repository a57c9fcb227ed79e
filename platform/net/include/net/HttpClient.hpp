#pragma once
// The HTTP client of the platform: GET requests that resume on the UI loop.
#include <core/Flow.hpp>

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
// one the transfer layer gives; the failure says what kind of thing went wrong, so that a person
// can be told in plain words.
class HttpError : public std::runtime_error {
public:
    enum class Failure {
        NoConnection,     // the host could not be found or reached
        TookTooLong,      // connecting or the whole exchange ran out of time
        NotTrusted,       // the server's certificate is not trusted (or not for this host)
        NotSecure,        // no secure connection could be made
        TooManyRedirects, // the redirects went on past the bound
        BrokenReply,      // the reply broke off, was too large or could not be decoded
        Other,
    };

    explicit HttpError(const std::string& message, Failure failure = Failure::Other, int status = 0,
                       std::string statusText = {})
        : std::runtime_error(message), failure_(failure), status_(status),
          statusText_(std::move(statusText)) {}

    Failure failure() const noexcept { return failure_; }
    // The status of the reply that had begun to arrive; 0 when none had.
    int status() const noexcept { return status_; }
    const std::string& statusText() const noexcept { return statusText_; }

private:
    Failure failure_;
    int status_;
    std::string statusText_;
};

struct HttpResponse {
    int status = 0;
    std::string statusText; // the reason phrase of the status line ("Not Found"); HTTP/2 has none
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
//
// Every request goes out as a phone's system would send it: it asks for every compression the
// transfer layer can decode (and decodes it), names the application and the device's language,
// and uses a connection that an earlier request to the same server left open, so that it skips
// the TCP and TLS handshakes. Only connections are shared between clients: no cookies, no cache.
class HttpClient {
public:
    static constexpr std::size_t defaultMaxBodySize = 16u << 20;
    static constexpr long maxRedirects = 10;

    // Throws std::invalid_argument unless `baseAddress` is absolute.
    explicit HttpClient(std::string baseAddress);

    const std::string& baseAddress() const { return baseAddress_; }
    // The limit for the whole exchange, and the shorter one for making the connection, so that a
    // host that does not answer fails before a slow download would.
    std::chrono::milliseconds timeout() const { return timeout_; }
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    std::chrono::milliseconds connectTimeout() const { return connectTimeout_; }
    void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    std::size_t maxBodySize() const { return maxBodySize_; }
    void setMaxBodySize(std::size_t bytes) { maxBodySize_ = bytes; }

    // GET of `relativeAddress` resolved against the base address; completes once the whole body
    // has been read, whatever the status, and fails with HttpError when the exchange fails.
    core::Wait<HttpResponse> get(std::string_view relativeAddress) const;

    // The overall time-out new clients start with (100 seconds unless changed).
    static std::chrono::milliseconds defaultTimeout();
    static void setDefaultTimeout(std::chrono::milliseconds timeout);
    // The connect time-out new clients start with (15 seconds unless changed).
    static std::chrono::milliseconds defaultConnectTimeout();
    static void setDefaultConnectTimeout(std::chrono::milliseconds timeout);

    // The application the requests speak for, as its bundle would name it: the User-Agent is
    // "<name>/<version>" followed by the transfer layer's own name and version. Before this is
    // set, the program's file name stands in.
    static void setApplication(std::string name, std::string version);

    // Tests and measurements only. Trusts the certificates of this PEM file instead of the
    // system's; none goes back to the system's.
    static void setTrustedCertificatesForTesting(std::optional<std::string> pemFile);
    // Off, every request makes its own connection and closes it after its reply.
    static void setSharedConnections(bool shared);

private:
    std::string baseAddress_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds connectTimeout_;
    std::size_t maxBodySize_ = defaultMaxBodySize;
};

} // namespace net
