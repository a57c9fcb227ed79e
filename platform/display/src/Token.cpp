/*
 * Makes the launch's secret token and checks a presented token against it: makeToken fills 32
 * bytes from getrandom and writes each byte as two lowercase hex digits, high half first, and
 * sameSecret compares the two strings.
 */
#include "Token.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <system_error>

#include <sys/random.h>

namespace display::detail {

std::string makeToken() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            // A signal cut the call short, so it is retried; any other error throws with errno.
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        // getrandom may return fewer bytes than asked, so the loop keeps going until all 32 are
        // filled.
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    token.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        // Byte 0xa7 gives "a" then "7".
        token += digits[byte >> 4];
        token += digits[byte & 0x0f];
    }
    return token;
}

bool sameSecret(std::string_view given, std::string_view secret) {
    if (given.size() != secret.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    }
    return difference == 0;
}

} // namespace display::detail
