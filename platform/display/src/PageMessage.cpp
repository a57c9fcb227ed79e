#include "PageMessage.hpp"

#include <optional>
#include <string>

namespace display::detail {
namespace {

// The value of the four hex digits of a \u escape at `at` (which points at the backslash).
std::optional<unsigned> escapeAt(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return std::nullopt;
    }
    unsigned value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

bool isHigh(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The text with every escape of a lone surrogate written as \ufffd. Backslashes appear only in
// strings of valid JSON, so the escapes can be found without following the strings.
std::string withLoneSurrogatesReplaced(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '\\') {
            result += text[at++];
            continue;
        }
        const auto unit = escapeAt(text, at);
        if (!unit) {
            // Another escape, such as \\ or \": both characters go together.
            result.append(text.substr(at, 2));
            at += 2;
            continue;
        }
        if (isHigh(*unit)) {
            if (const auto next = escapeAt(text, at + 6); next && isLow(*next)) {
                result.append(text.substr(at, 12));
                at += 12;
                continue;
            }
        }
        if (isHigh(*unit) || isLow(*unit)) {
            result.append("\\ufffd");
        } else {
            result.append(text.substr(at, 6));
        }
        at += 6;
    }
    return result;
}

} // namespace

nlohmann::json readPageMessage(std::string_view text) {
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() && text.find("\\u") != std::string_view::npos) {
        message = nlohmann::json::parse(withLoneSurrogatesReplaced(text), nullptr, false);
    }
    return message;
}

} // namespace display::detail
