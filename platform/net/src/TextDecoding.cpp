#include "net/TextDecoding.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iconv.h>

namespace net {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it is invalid; then
// `invalid` is the length of its longest valid-looking start, which becomes one replacement.
std::size_t sequenceLength(std::string_view text, std::size_t& invalid) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        invalid = 1;
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        const auto from = i == 1 ? low : 0x80;
        const auto to = i == 1 ? high : 0xBF;
        if (i >= text.size() || c < from || c > to) {
            invalid = i;
            return 0;
        }
    }
    return length;
}

std::string sanitizeUtf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        // Runs of ASCII are the common case: copy them whole.
        auto ascii = std::find_if(text.begin(), text.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        auto count = static_cast<std::size_t>(ascii - text.begin());
        result.append(text.substr(0, count));
        text.remove_prefix(count);
        if (text.empty()) {
            break;
        }
        std::size_t invalid = 0;
        if (auto length = sequenceLength(text, invalid)) {
            result.append(text.substr(0, length));
            text.remove_prefix(length);
        } else {
            result.append(replacement);
            text.remove_prefix(invalid);
        }
    }
    return result;
}

bool isUtf8Name(const std::string& name) {
    return name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8";
}

// Closes a converter when it goes out of scope.
struct Converter {
    iconv_t handle;
    Converter(const char* to, const char* from) : handle(::iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) {
            ::iconv_close(handle);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value is (iconv_t)-1
    bool ok() const { return handle != reinterpret_cast<iconv_t>(-1); }
};

// The size of one code unit of the charset, so that an invalid unit is skipped whole. The
// converter itself tells: one more character written in the charset costs one unit (a byte
// order mark or a shift sequence comes once). One byte when the charset cannot be written.
std::size_t unitSize(const std::string& name) {
    const auto written = [&](std::string_view probe) -> std::size_t {
        Converter converter(name.c_str(), "UTF-8");
        if (!converter.ok()) {
            return 0;
        }
        std::string input(probe);
        char out[64];
        auto* in = input.data();
        auto inLeft = input.size();
        char* to = out;
        std::size_t outLeft = sizeof out;
        if (::iconv(converter.handle, &in, &inLeft, &to, &outLeft) ==
                static_cast<std::size_t>(-1) ||
            ::iconv(converter.handle, nullptr, nullptr, &to, &outLeft) ==
                static_cast<std::size_t>(-1)) {
            return 0;
        }
        return sizeof out - outLeft;
    };
    const auto one = written("A");
    const auto two = written("AA");
    return one != 0 && two > one ? two - one : 1;
}

void appendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The converter writes code points as 32-bit little-endian units; each is checked before it
// becomes UTF-8, since some charsets hold values that are no character (above U+10FFFF or a
// surrogate) and a converter may pass them on.
void appendCodePoints(std::string& text, std::string_view units) {
    for (std::size_t at = 0; at + 4 <= units.size(); at += 4) {
        const auto byte = [&](std::size_t i) {
            return static_cast<char32_t>(static_cast<unsigned char>(units[at + i]));
        };
        const char32_t c = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            text.append(replacement);
        } else {
            appendUtf8(text, c);
        }
    }
}

std::string convert(std::string_view body, const std::string& name, const std::string& written) {
    Converter converter("UTF-32LE", name.c_str());
    if (!converter.ok()) {
        throw TextDecodingError("the reply's character set \"" + written + "\" is not supported");
    }
    const auto unit = unitSize(name);
    std::string result;
    result.reserve(body.size() + 16);
    std::string units(std::size_t{4} * 1024, '\0');
    auto* in = const_cast<char*>(body.data());
    std::size_t inLeft = body.size();
    while (inLeft > 0) {
        char* out = units.data();
        std::size_t outLeft = units.size();
        const auto status = ::iconv(converter.handle, &in, &inLeft, &out, &outLeft);
        appendCodePoints(result, std::string_view(units.data(), units.size() - outLeft));
        if (status != static_cast<std::size_t>(-1) || errno == E2BIG) {
            continue;
        }
        // An invalid or cut-off unit: one replacement character, then go on after it.
        result.append(replacement);
        const auto skip = errno == EINVAL ? inLeft : std::min(unit, inLeft);
        in += skip;
        inLeft -= skip;
    }
    return result;
}

} // namespace

std::string charsetOf(std::string_view contentType) {
    auto rest = contentType;
    while (!rest.empty()) {
        auto semicolon = rest.find(';');
        auto parameter = trim(rest.substr(0, semicolon));
        rest =
            semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
        auto equals = parameter.find('=');
        if (equals == std::string_view::npos ||
            lower(trim(parameter.substr(0, equals))) != "charset") {
            continue;
        }
        auto value = trim(parameter.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return {};
}

std::string decodeText(std::string_view body, std::string_view contentType) {
    const auto written = charsetOf(contentType);
    const auto name = lower(written);
    std::string text;
    if (name.empty() || isUtf8Name(name)) {
        text = sanitizeUtf8(body);
    } else {
        // Only a plain name reaches the converter: no "//" suffixes that change its behaviour.
        bool plain = std::all_of(name.begin(), name.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
        });
        if (!plain) {
            throw TextDecodingError("the reply's character set \"" + written +
                                    "\" is not supported");
        }
        text = convert(body, name, written);
    }
    if (std::string_view(text).starts_with(byteOrderMark)) {
        text.erase(0, byteOrderMark.size());
    }
    return text;
}

} // namespace net
