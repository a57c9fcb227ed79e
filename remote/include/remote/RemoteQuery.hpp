#pragma once
// The one remote query every flow uses: one GET under the service's base address, its address
// glued from fixed texts and escaped values, its reply a JSON array decoded into small records.
#include <core/Flow.hpp>
#include <core/OffLoop.hpp>
#include <core/Property.hpp>
#include <net/HttpClient.hpp>
#include <net/Json.hpp>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace remote {

// One part of a request address: fixed texts go in as they are, values percent-encoded.
struct AddressPart {
    static AddressPart fixed(std::string_view text);
    // An absent value makes the address fail to build.
    static AddressPart value(core::Text value);

    bool isValue = false;
    core::Text text;
};

// A value part that has no text.
class MissingValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The relative request address: the parts in order, values escaped. Throws MissingValueError.
std::string buildAddress(const std::vector<AddressPart>& parts);

// A reply that came but cannot be used: not text in a known charset, not JSON, not an array of
// objects, or without what the flow needs. It keeps the reply's status, so that a person can be
// told what the server answered.
class UnreadableReplyError : public std::runtime_error {
public:
    UnreadableReplyError(const std::string& detail, int status, std::string statusText)
        : std::runtime_error(detail), status_(status), statusText_(std::move(statusText)) {}
    int status() const noexcept { return status_; }
    const std::string& statusText() const noexcept { return statusText_; }

private:
    int status_;
    std::string statusText_;
};

// ServiceBaseAddress, unless a test has put its own server in its place.
std::string serviceBaseAddress();
void setServiceBaseAddressForTesting(std::optional<std::string> address);

// The outcome of one remote query: exactly one of error, empty, items.
template <core::Described Item> struct Reply {
    std::exception_ptr
        error;          // creating the client, building the address, sending, reading, decoding
    bool empty = false; // the body was absent or empty
    std::vector<Item> items; // the decoded JSON array, in order
    int status = 0;          // not examined by the flows, but named when the reply is unusable
    std::string statusText;
    bool late = false; // no longer wanted when it came: not read

    // Refuses the decoded reply: it came, but the flow cannot use it.
    void refuse(const std::string& why) {
        error = std::make_exception_ptr(UnreadableReplyError(why, status, statusText));
        items.clear();
    }
};

namespace detail {
// What came back of a request: its response, or the error of getting it.
struct Fetched {
    std::exception_ptr error;
    std::optional<net::HttpResponse> response;
};
// Creates the client, builds the address and sends; never fails.
core::Task<Fetched> fetch(std::vector<AddressPart> parts);

// Takes the response's body as text and decodes it; runs off the UI thread.
template <core::Described Item> Reply<Item> read(const net::HttpResponse& response) {
    Reply<Item> reply;
    reply.status = response.status;
    reply.statusText = response.statusText;
    std::string text;
    try {
        if (!response.body.empty()) {
            text = response.text();
        }
    } catch (const std::exception& e) {
        reply.error =
            std::make_exception_ptr(UnreadableReplyError(e.what(), reply.status, reply.statusText));
        return reply;
    }
    if (text.empty()) {
        reply.empty = true;
        return reply;
    }
    try {
        reply.items = net::decodeJsonArray<Item>(text);
    } catch (const std::exception& e) {
        reply.refuse(e.what());
    }
    return reply;
}

// The same on the worker thread; a plain function, since a lambda made inside a coroutine's
// co_await trips the compiler.
template <core::Described Item> core::Wait<Reply<Item>> readOffLoop(net::HttpResponse response) {
    return core::offLoop<Reply<Item>>(
        [response = std::move(response)] { return read<Item>(response); });
}
} // namespace detail

// Creates a new client for serviceBaseAddress(), builds the relative address from the parts,
// sends one GET, takes the body as text and decodes it. Never throws: every error lands in
// Reply::error. The reading happens off the UI thread; a reply no longer `wanted` when it
// arrives is not read at all (Reply::late).
template <core::Described Item>
core::Task<Reply<Item>> query(std::vector<AddressPart> parts, std::function<bool()> wanted = {}) {
    auto fetched = co_await detail::fetch(std::move(parts));
    if (fetched.error) {
        Reply<Item> reply;
        reply.error = fetched.error;
        co_return reply;
    }
    if (wanted && !wanted()) {
        Reply<Item> reply;
        reply.late = true;
        reply.status = fetched.response->status;
        co_return reply;
    }
    co_return co_await detail::readOffLoop<Item>(std::move(*fetched.response));
}

// The message of the shared request-error alert: plain words for what happened (no connection,
// no answer in time, a connection that is not secure, too many redirects, a reply that cannot be
// read with its status when it was not a success, a plant record without a value the request
// needs, the device's own database), then the detail of the layer that failed.
std::string requestErrorText(const std::exception_ptr& error);

// The two shared closing alerts; each waits until dismissed.
core::Wait<void> alertEmptyReply();
core::Wait<void> alertRequestError(const std::exception_ptr& error);

// The picture address: the base address, the escaped family text, ImageAddressLink and the
// escaped picture name, each a path segment that stays a name even when it is "." or "..".
// Throws MissingValueError when the family text is absent.
std::string pictureAddress(const core::Text& choiceText, const std::string& imageName);

} // namespace remote
