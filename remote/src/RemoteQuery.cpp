/*
 * Turns request parts into a service address, fetches it over HTTP, and maps failures into
 * Request-kind Failures worded from the resources. buildAddress escapes value parts and rejects
 * missing ones. fetch builds the client and address, awaits the GET, and routes exceptions to
 * incompleteRecord, exchangeFailure or requestFailure. For tests, the base address can be
 * overridden through a function-local static that serviceBaseAddress reads on every call.
 */
#include "remote/RemoteQuery.hpp"

#include <net/HttpClient.hpp>
#include <net/Uri.hpp>
#include <records/StoreErrors.hpp>
#include <resources/Resources.hpp>

#include <fmt/format.h>

namespace remote {
namespace {

std::optional<std::string>& baseAddressForTesting() {
    static std::optional<std::string> address;
    return address;
}

} // namespace

AddressPart AddressPart::fixed(std::string_view text) {
    return AddressPart{false, std::string(text)};
}

AddressPart AddressPart::value(core::Text value) {
    return AddressPart{true, std::move(value)};
}

// Fixed parts are appended as given and value parts escaped. The first part with no text throws,
// naming its index: for fixed, value, missing value, the message ends in position 2.
std::string buildAddress(const std::vector<AddressPart>& parts) {
    std::string address;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& part = parts[i];
        if (!part.text) {
            throw MissingValueError("the request address lacks its value at position " +
                                    std::to_string(i));
        }
        address += part.isValue ? net::escapeData(*part.text) : *part.text;
    }
    return address;
}

std::string serviceBaseAddress() {
    return baseAddressForTesting().value_or(std::string(res::ServiceBaseAddress));
}

void setServiceBaseAddressForTesting(std::optional<std::string> address) {
    baseAddressForTesting() = std::move(address);
}

// The cut falls on the start byte of the first character past MaxServiceWords, so a multibyte
// character is never split. With a limit of 3, "abcd" reaches its fourth start byte at index 3 and
// returns "abc…"; three characters or fewer come back whole.
std::string readableWords(std::string_view words) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < words.size(); ++at) {
        // Every byte but a continuation byte (10xxxxxx) starts a character.
        if ((static_cast<unsigned char>(words[at]) & 0xC0U) != 0x80U &&
            ++characters > MaxServiceWords) {
            return std::string(words.substr(0, at)) + "…";
        }
    }
    return std::string(words);
}

std::string_view emptyReplyText() {
    return res::EmptyReplyText;
}

namespace {

// The details come from the network library, the service or the file: each keeps its own
// direction inside the sentence.
template <class... Args> std::string format(std::string_view text, const Args&... args) {
    return fmt::format(fmt::runtime(text), res::isolated(args)...);
}

Failure failure(std::string words) {
    return Failure{Failure::Kind::Request, std::move(words)};
}

} // namespace

// Status 0 or 2xx means the exchange gave no failing status, so only the detail is shown.
// Otherwise the status leads: 404 with "Not Found" gives "404 Not Found", and 404 with empty text
// gives "404".
Failure unreadableReply(int status, const std::string& statusText, const std::string& detail) {
    if (status == 0 || (status >= 200 && status < 300)) {
        return failure(format(res::UnreadableReplyFormat, detail));
    }
    const auto answered =
        statusText.empty() ? std::to_string(status) : std::to_string(status) + " " + statusText;
    return failure(format(res::UnreadableStatusFormat, answered, detail));
}

// Cancelled and Other fall through to the generic request failure; a broken reply keeps its HTTP
// status and status text.
Failure exchangeFailure(const net::HttpError& error) {
    using Kind = net::HttpError::Failure;
    switch (error.failure()) {
    case Kind::NoConnection:
        return failure(format(res::NoConnectionFormat, error.what()));
    case Kind::TookTooLong:
        return failure(format(res::TookTooLongFormat, error.what()));
    case Kind::NotTrusted:
        return failure(format(res::NotTrustedFormat, error.what()));
    case Kind::NotSecure:
        return failure(format(res::NotSecureFormat, error.what()));
    case Kind::TooManyRedirects:
        return failure(format(res::TooManyRedirectsFormat, error.what()));
    case Kind::BrokenReply:
        return unreadableReply(error.status(), error.statusText(), error.what());
    case Kind::Cancelled:
    case Kind::Other:
        break;
    }
    return requestFailure(error.what());
}

Failure incompleteRecord(const MissingValueError& error) {
    return failure(format(res::IncompleteRecordFormat, error.what()));
}

Failure storeFailure(const orm::Error& error) {
    return failure(
        format(res::DatabaseErrorFormat, res::DatabaseFileName, records::storeErrorDetail(error)));
}

Failure requestFailure(const std::string& detail) {
    return failure(format(res::RequestErrorFormat, detail));
}

namespace detail {
// The client is held in an optional so it can be built inside the first try and used in the
// second. Only the second try reads exceptions as net::HttpError, so setup errors never pass
// through exchangeFailure.
core::Task<Outcome<net::HttpResponse>> fetch(std::vector<AddressPart> parts,
                                             core::CancelSignal cancel) {
    std::optional<net::HttpClient> client;
    std::string address;
    try {
        client.emplace(serviceBaseAddress());
        address = buildAddress(parts);
    } catch (const MissingValueError& e) {
        co_return core::Failed{incompleteRecord(e)};
    } catch (const std::exception& e) {
        co_return core::Failed{requestFailure(e.what())};
    }
    try {
        // The body may be large: moved, never copied.
        co_return co_await client->get(address, cancel);
    } catch (const net::HttpError& e) {
        co_return core::Failed{exchangeFailure(e)};
    } catch (const std::exception& e) {
        co_return core::Failed{requestFailure(e.what())};
    }
}
} // namespace detail

// Both the family and the image name are escaped as path segments; a missing family throws instead
// of building a partial address.
std::string pictureAddress(const core::Text& choiceText, const std::string& imageName) {
    if (!choiceText) {
        throw MissingValueError("the picture address lacks the plant's family");
    }
    return serviceBaseAddress() + net::escapeSegment(*choiceText) +
           std::string(res::ImageAddressLink) + net::escapeSegment(imageName);
}

} // namespace remote
