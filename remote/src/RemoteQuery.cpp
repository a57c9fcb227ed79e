#include "remote/RemoteQuery.hpp"

#include <net/HttpClient.hpp>
#include <net/Uri.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Alerts.hpp>
#include <toolkit/Errors.hpp>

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

AddressPart AddressPart::value(const toolkit::Text& value) {
    return AddressPart{true, value};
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
toolkit::Task<Body> fetch(std::vector<AddressPart> parts) {
    Body body;
    try {
        const net::HttpClient client(serviceBaseAddress());
        const auto address = buildAddress(parts);
        const auto response = co_await client.get(address);
        body.status = response.status;
        if (!response.body.empty()) {
            body.text = response.text();
        }
        body.empty = body.text.empty();
    } catch (...) {
        body.error = std::current_exception();
    }
    co_return body;
}
} // namespace detail

toolkit::Wait<void> alertEmptyReply() {
    return toolkit::alert(res::ProblemTitleText, res::EmptyReplyText, res::DismissText);
}

std::string requestErrorText(const std::exception_ptr& error) {
    return fmt::format(fmt::runtime(res::RequestErrorFormat), toolkit::errorMessage(error));
}

toolkit::Wait<void> alertRequestError(std::exception_ptr error) {
    return toolkit::alert(res::ProblemTitleText, requestErrorText(error), res::DismissText);
}

std::string pictureAddress(const toolkit::Text& choiceText, const std::string& imageName) {
    if (!choiceText) {
        throw MissingValueError("the picture address lacks the plant's family");
    }
    return serviceBaseAddress() + net::escapeData(*choiceText) +
           std::string(res::ImageAddressLink) + net::escapeData(imageName);
}

} // namespace remote
