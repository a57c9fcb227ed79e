// Text decoding: the input's first line names a charset, the rest is the body. Whatever the
// charset and bytes, the text is valid UTF-8 or the charset is refused.
#include <net/TextDecoding.hpp>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const auto charset = input.substr(0, std::min<std::size_t>(newline, 64));
    const auto body = newline == std::string_view::npos ? input : input.substr(newline + 1);
    (void)net::charsetOf(input);
    try {
        const auto text = net::decodeText(body, "text/plain; charset=" + std::string(charset));
        // nlohmann's writer checks UTF-8 on its own (no surrogates, nothing above U+10FFFF).
        (void)nlohmann::json(text).dump();
    } catch (const net::TextDecodingError&) {
    } catch (const nlohmann::json::type_error&) {
        std::abort(); // the decoded text is not valid UTF-8
    }
    return 0;
}
