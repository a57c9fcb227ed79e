#include "remote/RemoteQuery.hpp"

#include <core/Errors.hpp>
#include <net/HttpClient.hpp>
#include <net/Uri.hpp>
#include <records/StoreErrors.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Alerts.hpp>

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

namespace detail {
core::Task<Fetched> fetch(std::vector<AddressPart> parts) {
    Fetched fetched;
    try {
        const net::HttpClient client(serviceBaseAddress());
        const auto address = buildAddress(parts);
        fetched.response = co_await client.get(address);
    } catch (...) {
        fetched.error = std::current_exception();
    }
    co_return std::move(fetched); // the body may be large: moved, never copied
}
} // namespace detail

core::Wait<void> alertEmptyReply() {
    return toolkit::alert(res::ProblemTitleText, res::EmptyReplyText, res::DismissText);
}

namespace {

template <class... Args> std::string format(std::string_view text, const Args&... args) {
    return fmt::format(fmt::runtime(text), args...);
}

// A reply that came but cannot be read; a status that is no success is named ("404 Not Found").
std::string unreadable(int status, const std::string& statusText, const char* detail) {
    if (status == 0 || (status >= 200 && status < 300)) {
        return format(res::UnreadableReplyFormat, detail);
    }
    const auto answered =
        statusText.empty() ? std::to_string(status) : std::to_string(status) + " " + statusText;
    return format(res::UnreadableStatusFormat, answered, detail);
}

} // namespace

std::string requestErrorText(const std::exception_ptr& error) {
    using Failure = net::HttpError::Failure;
    try {
        std::rethrow_exception(error);
    } catch (const net::HttpError& e) {
        switch (e.failure()) {
        case Failure::NoConnection:
            return format(res::NoConnectionFormat, e.what());
        case Failure::TookTooLong:
            return format(res::TookTooLongFormat, e.what());
        case Failure::NotTrusted:
            return format(res::NotTrustedFormat, e.what());
        case Failure::NotSecure:
            return format(res::NotSecureFormat, e.what());
        case Failure::TooManyRedirects:
            return format(res::TooManyRedirectsFormat, e.what());
        case Failure::BrokenReply:
            return unreadable(e.status(), e.statusText(), e.what());
        case Failure::Other:
            break;
        }
        return format(res::RequestErrorFormat, e.what());
    } catch (const UnreadableReplyError& e) {
        return unreadable(e.status(), e.statusText(), e.what());
    } catch (const MissingValueError& e) {
        return format(res::IncompleteRecordFormat, e.what());
    } catch (const orm::Error& e) {
        // The device's own storage: the service is not to blame.
        return format(res::DatabaseErrorFormat, res::DatabaseFileName,
                      records::storeErrorDetail(e));
    } catch (...) {
        return format(res::RequestErrorFormat, core::errorMessage(error));
    }
}

core::Wait<void> alertRequestError(const std::exception_ptr& error) {
    return toolkit::alert(res::ProblemTitleText, requestErrorText(error), res::DismissText);
}

std::string pictureAddress(const core::Text& choiceText, const std::string& imageName) {
    if (!choiceText) {
        throw MissingValueError("the picture address lacks the plant's family");
    }
    return serviceBaseAddress() + net::escapeSegment(*choiceText) +
           std::string(res::ImageAddressLink) + net::escapeSegment(imageName);
}

} // namespace remote
