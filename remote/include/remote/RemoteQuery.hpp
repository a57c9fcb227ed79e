#pragma once
// The one remote query every flow uses: one GET under the service's base address, its address
// glued from fixed texts and escaped values, its reply a JSON array decoded into small records.
#include <core/CancelSignal.hpp>
#include <core/Flow.hpp>
#include <core/OffLoop.hpp>
#include <core/Property.hpp>
#include <core/Result.hpp>
#include <net/HttpClient.hpp>
#include <net/Json.hpp>
#include <orm/Error.hpp>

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

// A service's own words as an alert shows them: a reply may carry a message of any length, and
// a person reads a paragraph. Longer words are cut at a character's boundary after
// MaxServiceWords characters and end in an ellipsis.
constexpr std::size_t MaxServiceWords = 1000;
std::string readableWords(std::string_view words);

// The words of a reply with nothing in it.
std::string_view emptyReplyText();

// ServiceBaseAddress, unless a test has put its own server in its place.
std::string serviceBaseAddress();
void setServiceBaseAddressForTesting(std::optional<std::string> address);

// Why a request gave no items, classified once, where it happened, in the words a person is
// told.
struct Failure {
    enum class Kind {
        MissingRecord, // no stored plant has the key: nothing was asked
        Request,       // the store, the address, the exchange or the reply failed
        EmptyReply,    // the service answered with nothing
        Superseded,    // what it was asked for is no longer on screen: it ends without a word
    };
    Kind kind = Kind::Request;
    std::string words; // the message of the alert that ends the request; empty when superseded
};

template <class T> using Outcome = core::Result<T, Failure>;

// A reply's decoded JSON array, in order, with the reply's status (not examined by the flows,
// but named when the reply is refused).
template <core::Described Item> struct Answer {
    std::vector<Item> items;
    int status = 0;
    std::string statusText;
};

// The outcome of one remote query: its answer, or why there is none.
template <core::Described Item> using Reply = Outcome<Answer<Item>>;

// A reply that came but cannot be used (not text in a known charset, not JSON, not an array of
// objects, or without what the flow needs); a status that is no success is named.
Failure unreadableReply(int status, const std::string& statusText, const std::string& detail);
template <core::Described Item>
Failure refused(const Answer<Item>& answer, const std::string& why) {
    return unreadableReply(answer.status, answer.statusText, why);
}
// The failed exchange, in plain words for what happened, then the transfer layer's detail.
Failure exchangeFailure(const net::HttpError& error);
// A value the request address needs is missing from the plant's record.
Failure incompleteRecord(const MissingValueError& error);
// The device's own store failed: the service is not to blame.
Failure storeFailure(const orm::Error& error);
// Any other failure of a request, with its message.
Failure requestFailure(const std::string& detail);

namespace detail {
// Creates the client, builds the address and sends; never fails.
core::Task<Outcome<net::HttpResponse>> fetch(std::vector<AddressPart> parts,
                                             core::CancelSignal cancel);

// Takes the response's body as text and decodes it; runs off the UI thread.
template <core::Described Item> Reply<Item> read(const net::HttpResponse& response) {
    Answer<Item> answer;
    answer.status = response.status;
    answer.statusText = response.statusText;
    try {
        const auto text = response.body.empty() ? std::string() : response.text();
        if (text.empty()) {
            return core::Failed{Failure{Failure::Kind::EmptyReply, std::string(emptyReplyText())}};
        }
        answer.items = net::decodeJsonArray<Item>(text);
    } catch (const std::exception& e) {
        return core::Failed{refused(answer, e.what())};
    }
    return answer;
}

// The same on the worker thread; a plain function, since a lambda made inside a coroutine's
// co_await trips the compiler.
template <core::Described Item> core::Wait<Reply<Item>> readOffLoop(net::HttpResponse response) {
    return core::offLoop<Reply<Item>>(
        [response = std::move(response)] { return read<Item>(response); });
}
} // namespace detail

// Creates a new client for serviceBaseAddress(), builds the relative address from the parts,
// sends one GET, takes the body as text and decodes it. Never throws: every failure is
// classified where it happens. The reading happens off the UI thread. A reply no longer `wanted`
// when it arrives is not read at all (superseded); raising `cancel` takes the transfer off the
// network at once, and the query ends as superseded when it is no longer wanted.
template <core::Described Item>
core::Task<Reply<Item>> query(std::vector<AddressPart> parts, std::function<bool()> wanted = {},
                              core::CancelSignal cancel = {}) {
    auto fetched = co_await detail::fetch(std::move(parts), std::move(cancel));
    if (wanted && !wanted()) {
        co_return core::Failed{Failure{Failure::Kind::Superseded, {}}};
    }
    if (!fetched) {
        co_return core::Failed{std::move(fetched).error()};
    }
    co_return co_await detail::readOffLoop<Item>(std::move(fetched).value());
}

// The picture address: the base address, the escaped family text, ImageAddressLink and the
// escaped picture name, each a path segment that stays a name even when it is "." or "..".
// Throws MissingValueError when the family text is absent.
std::string pictureAddress(const core::Text& choiceText, const std::string& imageName);

} // namespace remote
