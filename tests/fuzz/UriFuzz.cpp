// URI escaping and resolution: an escaped value holds only unreserved bytes and %XX and reads
// back as the value; any base and reference resolve or are refused with invalid_argument.
#include <net/Uri.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

bool unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1; // lower case is not written
}

// The value an escaped text stands for; aborts when the text holds anything else.
std::string unescape(std::string_view escaped) {
    std::string value;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            if (!unreserved(escaped[i])) {
                std::abort();
            }
            value += escaped[i];
            continue;
        }
        if (i + 2 >= escaped.size()) {
            std::abort();
        }
        const int high = hex(escaped[i + 1]);
        const int low = hex(escaped[i + 2]);
        if (high < 0 || low < 0) {
            std::abort();
        }
        value += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (unescape(net::escapeData(input)) != input) {
        std::abort();
    }
    // The first line is the base, the rest the reference.
    const auto newline = input.find('\n');
    const auto base = input.substr(0, newline);
    const auto reference =
        newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);
    try {
        (void)net::resolveReference(base, reference);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
