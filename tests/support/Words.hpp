#pragma once
// A text as it reads: the soft hyphens of the resources mark where a long word may break across
// lines, and are no part of its words.
#include <string>
#include <string_view>

namespace support {

inline std::string withoutSoftHyphens(std::string_view text) {
    static constexpr std::string_view softHyphen = "\u00ad";
    std::string read;
    read.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, softHyphen.size()) == softHyphen) {
            at += softHyphen.size();
        } else {
            read += text[at++];
        }
    }
    return read;
}

} // namespace support
