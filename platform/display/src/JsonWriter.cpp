/*
 * Appends JSON text to a string that the caller owns and keeps alive. separate() places commas
 * between siblings from two flags: first_, set when an object or array opens, and afterKey_, set
 * after a member's name. The writer checks neither nesting nor key order, so the caller must
 * balance begin and end and put a key before each value in an object. Strings go through
 * writeString, which escapes JSON's special characters and replaces bytes that are not UTF-8.
 */
#include "JsonWriter.hpp"

#include <charconv>
#include <cmath>

namespace display::detail {
namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD"; // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is none
// (a stray continuation byte, a cut-off sequence, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const auto continuation = [&](std::size_t at) {
        return at < text.size() && (byte(at) & 0xC0) == 0x80;
    };
    // For example "\xC3\xA9" gives 2 and the overlong "\xE0\x80\x80" gives 0.
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 are left out because any two-byte form with them would be overlong.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        const unsigned char second = byte(1);
        // After 0xE0, a second byte below 0xA0 encodes below U+0800; after 0xED, one above 0x9F
        // encodes U+D800 to U+DFFF.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) {
            return 0; // overlong, or a surrogate half
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        const unsigned char second = byte(1);
        // After 0xF0, a second byte below 0x90 is overlong; after 0xF4, one above 0x8F exceeds
        // U+10FFFF.
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return 0; // overlong, or beyond U+10FFFF
        }
        return 4;
    }
    // Continuation bytes 0x80 to 0xC1 and leads 0xF5 to 0xFF start nothing valid.
    return 0;
}

void writeString(std::string& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    // Two more bytes cover the quotes; escapes may grow the text beyond this.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t at = 0;
    while (at < text.size()) {
        // Plain printable ASCII goes out in one piece.
        std::size_t plain = at;
        while (plain < text.size()) {
            const auto c = static_cast<unsigned char>(text[plain]);
            // The run stops at control characters, non-ASCII bytes, quotes and backslashes, which
            // the code below handles one at a time.
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
                break;
            }
            ++plain;
        }
        out.append(text.data() + at, plain - at);
        at = plain;
        if (at == text.size()) {
            break;
        }
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++at;
        } else if (c < 0x20) {
            switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                out += "\\u00";
                out += Hex[c >> 4];
                out += Hex[c & 0xF];
            }
            ++at;
        } else if (const auto length = sequenceLength(text.substr(at))) {
            // A valid multi-byte sequence is copied unchanged.
            out.append(text.data() + at, length);
            at += length;
        } else {
            // Only one byte is replaced, and the scan goes on after it: a cut-off "\xE2\x82" at
            // the end gives two U+FFFD, one for each byte.
            out += Replacement;
            ++at;
        }
    }
    out += '"';
}

} // namespace

void JsonWriter::separate() {
    // The value after a key takes no comma: key("a") then value(1) gives "a":1.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // With begin, value(1) and value(2) in an array, the second value adds a comma and the text is
    // "[1,2".
    if (!first_) {
        out_ += ',';
    }
    first_ = false;
}

JsonWriter& JsonWriter::open(char bracket) {
    separate();
    out_ += bracket;
    // The first member of the new object or array gets no comma.
    first_ = true;
    return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
    out_ += bracket;
    // The closed container is a finished element of its parent, so a sibling after it gets a
    // comma.
    first_ = false;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    writeString(out_, name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    writeString(out_, text);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    return *this;
}

template <class Number> void JsonWriter::number(Number value) {
    separate();
    char digits[32]; // the longest of a 64-bit integer or the shortest form of a double fits
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    this->number(number);
    return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number) {
    this->number(number);
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    // NaN and infinities become null, because JSON has no form for them.
    if (!std::isfinite(number)) {
        return null();
    }
    this->number(number);
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    return *this;
}

} // namespace display::detail
