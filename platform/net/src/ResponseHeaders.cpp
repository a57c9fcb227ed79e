/*
 * Turns the reply's head, fed one line at a time by the network thread's header callback, into a
 * status text and a list of name/value pairs, which are then looked up by name. A status line
 * empties the list, so after redirects only the last response's headers remain. text() decodes the
 * body with the charset that the Content-Type header names.
 */
#include "ResponseHeaders.hpp"

#include "net/TextDecoding.hpp"

#include <algorithm>
#include <cctype>

namespace net {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

namespace detail {

void readHeaderLine(HttpResponse& response, std::string_view line) {
    auto& headers = response.headers;
    if (line.starts_with("HTTP/")) {
        // A new response begins (after a redirect or an interim reply): only the last counts.
        headers.clear();
        // "HTTP/1.1 404 Not Found": the reason phrase follows the version and the code.
        const auto version = line.find(' ');
        // For "HTTP/2 200" no second space follows the code, so the status text stays empty; with
        // no space at all, npos carries through to the same result.
        const auto code = version == std::string_view::npos ? version : line.find(' ', version + 1);
        response.statusText = code == std::string_view::npos
                                  ? std::string()
                                  : std::string(trimmed(line.substr(code)));
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Lines without a colon, such as the blank line ending the head, are ignored; duplicate
        // names are all kept in arrival order.
        headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
}

} // namespace detail

// The first of several duplicates wins, and names are compared without case.
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalNoCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string HttpResponse::text() const {
    return decodeText(body, header("Content-Type").value_or(""));
}

} // namespace net
