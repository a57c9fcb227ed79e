#include "net/TextDecoding.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>

namespace net {
namespace {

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

// Names that glibc's iconv reads and ICU does not, or reads in the other byte order (ICU's UCS-2
// is big-endian, glibc's is the machine's): a reply that names one decodes as it always has.
constexpr bool littleEndian = std::endian::native == std::endian::little;
constexpr std::pair<std::string_view, const char*> iconvNames[] = {
    {"ucs-2", littleEndian ? "UTF-16LE" : "UTF-16BE"},
    {"ucs2", littleEndian ? "UTF-16LE" : "UTF-16BE"},
    {"ucs-2le", "UTF-16LE"},
    {"ucs-2be", "UTF-16BE"},
    {"ucs-4le", "UTF-32LE"},
    {"ucs-4be", "UTF-32BE"},
    {"wchar_t", littleEndian ? "UTF-32LE" : "UTF-32BE"},
};

const char* converterName(const std::string& name) {
    for (const auto& [iconvName, icuName] : iconvNames) {
        if (name == iconvName) {
            return icuName;
        }
    }
    return name.c_str();
}

// Every unit the charset does not hold, or that names no character, becomes one U+FFFD (ICU's
// own substitute is U+001A for a byte a single-byte charset leaves unmapped).
void replaceBadUnit(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                    UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) {
        return; // a reset or close, nothing to convert
    }
    static constexpr UChar replacement = 0xFFFD;
    *error = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

std::string convert(std::string_view body, const std::string& name, const std::string& written) {
    const auto unsupported = [&] {
        return TextDecodingError("the reply's character set \"" + written + "\" is not supported");
    };
    UErrorCode error = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
        ucnv_open(converterName(name), &error), &ucnv_close);
    if (U_FAILURE(error)) {
        throw unsupported();
    }
    ucnv_setToUCallBack(converter.get(), replaceBadUnit, nullptr, nullptr, nullptr, &error);
    if (body.size() > INT32_MAX / 4) {
        throw TextDecodingError("the reply is too long to be read as text");
    }
    const auto size = static_cast<std::int32_t>(body.size());
    // Enough for UTF-8 at once; a text that grows is measured and converted again.
    std::string text(body.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        error = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter.get());
        const auto length =
            ucnv_toAlgorithmic(UCNV_UTF8, converter.get(), text.data(),
                               static_cast<std::int32_t>(text.size()), body.data(), size, &error);
        text.resize(static_cast<std::size_t>(length));
        if (error != U_BUFFER_OVERFLOW_ERROR) {
            break;
        }
    }
    if (U_FAILURE(error)) {
        throw TextDecodingError("the reply could not be read as \"" + written +
                                "\": " + u_errorName(error));
    }
    return text;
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
    // Only a plain name reaches the converter: no options or suffixes that change its behaviour.
    const bool plain = std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
    });
    if (!plain) {
        throw TextDecodingError("the reply's character set \"" + written + "\" is not supported");
    }
    auto text = convert(body, name.empty() ? "utf-8" : name, written);
    if (std::string_view(text).starts_with(byteOrderMark)) {
        text.erase(0, byteOrderMark.size());
    }
    return text;
}

} // namespace net
