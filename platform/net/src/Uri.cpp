/*
 * Builds addresses on the UI thread without libcurl: it percent-escapes values and path segments,
 * and it resolves a reference against an absolute base. Resolution splits both texts into five
 * components and takes each target component from either the reference or the base. A relative
 * path is merged onto the base's folder, and dot segments are removed before the parts are joined
 * again. An absent component stays absent, while an empty one is kept, so a bare trailing "?" or
 * "#" survives.
 */
#include "net/Uri.hpp"

#include <optional>
#include <stdexcept>

namespace net {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The five components of a URI reference; an absent component differs from an empty one.
struct Components {
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

// Cuts from the end: the fragment follows the first "#", then the query follows the first "?", so
// "a?b#c?d" gives query "b" and fragment "c?d".
Components split(std::string_view text) {
    Components parts;
    if (auto hash = text.find('#'); hash != std::string_view::npos) {
        parts.fragment = text.substr(hash + 1);
        text = text.substr(0, hash);
    }
    if (auto question = text.find('?'); question != std::string_view::npos) {
        parts.query = text.substr(question + 1);
        text = text.substr(0, question);
    }
    // A scheme is letters first, then letters, digits, "+", "-" or ".", before the first ":".
    if (auto colon = text.find(':'); colon != std::string_view::npos && colon > 0 &&
                                     text.find('/') > colon && isAlpha(text[0])) {
        // The colon must come before any slash, so "a/b:c" stays a path, and any character outside
        // the set leaves the text unchanged as a path.
        bool valid = true;
        for (char c : text.substr(0, colon)) {
            valid =
                valid && (isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
        }
        if (valid) {
            parts.scheme = text.substr(0, colon);
            text = text.substr(colon + 1);
        }
    }
    // The authority runs to the next slash; without one, the whole rest is authority and the path
    // is empty, as in "//host".
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        auto slash = text.find('/');
        parts.authority = text.substr(0, slash);
        text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash);
    }
    parts.path = text;
    return parts;
}

// Moves one segment at a time from input to output: "/a/b/../c" appends "/a" and "/b", then
// "/../c" erases "/b" and leaves "/c", giving "/a/c".
std::string removeDotSegments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./") || input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            auto last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            auto next = input.find('/', input.front() == '/' ? 1 : 0);
            output.append(input.substr(0, next));
            input = next == std::string_view::npos ? std::string_view{} : input.substr(next);
        }
    }
    return output;
}

std::string merge(const Components& base, std::string_view referencePath) {
    std::string merged;
    if (base.authority && base.path.empty()) {
        merged.push_back('/');
    } else if (auto slash = base.path.rfind('/'); slash != std::string_view::npos) {
        merged.append(base.path.substr(0, slash + 1));
    }
    merged.append(referencePath);
    return merged;
}

} // namespace

// curl_easy_escape writes the same, but libcurl is loaded by the network thread only.
std::string escapeData(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(value.size() * 3);
    // Each byte outside letters, digits and "-._~" becomes "%" plus two upper-case hex digits, so
    // a space gives "%20" and each UTF-8 byte is escaped on its own.
    for (unsigned char c : value) {
        if (isUnreserved(c)) {
            escaped.push_back(static_cast<char>(c));
        } else {
            escaped.push_back('%');
            escaped.push_back(hex[c >> 4]);
            escaped.push_back(hex[c & 0xF]);
        }
    }
    return escaped;
}

std::string escapeSegment(std::string_view value) {
    // A lone "." or ".." would be removed as a dot segment once placed in a path, so its dots are
    // escaped too.
    if (value == "." || value == "..") {
        return value.size() == 1 ? "%2E" : "%2E%2E";
    }
    return escapeData(value);
}

// Not libcurl's CURLU: 7.88 resolves "" and "#s" against the base's folder and adds "/" to
// "//g", and it is loaded only by the network thread, while addresses are made on the UI thread.
std::string resolveReference(std::string_view baseText, std::string_view referenceText) {
    const auto base = split(baseText);
    if (!base.scheme) {
        throw std::invalid_argument("the base address '" + std::string(baseText) +
                                    "' is not an absolute address");
    }
    const auto reference = split(referenceText);

    Components target;
    std::string path;
    if (reference.scheme) {
        target.scheme = reference.scheme;
        target.authority = reference.authority;
        path = removeDotSegments(reference.path);
        target.query = reference.query;
    } else {
        if (reference.authority) {
            target.authority = reference.authority;
            path = removeDotSegments(reference.path);
            target.query = reference.query;
        } else {
            if (reference.path.empty()) {
                path = base.path;
                target.query = reference.query ? reference.query : base.query;
            } else {
                path = removeDotSegments(reference.path.starts_with('/')
                                             ? std::string(reference.path)
                                             : merge(base, reference.path));
                target.query = reference.query;
            }
            target.authority = base.authority;
        }
        target.scheme = base.scheme;
    }
    target.fragment = reference.fragment;

    std::string result(*target.scheme);
    result.push_back(':');
    if (target.authority) {
        result.append("//").append(*target.authority);
    }
    result.append(path);
    if (target.query) {
        result.append("?").append(*target.query);
    }
    if (target.fragment) {
        result.append("#").append(*target.fragment);
    }
    return result;
}

} // namespace net
