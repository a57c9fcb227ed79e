#pragma once
// A response body as text.
#include <stdexcept>
#include <string>
#include <string_view>

namespace net {

class TextDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body converted to UTF-8 from the charset named in `contentType` (UTF-8 when none is
// named). A leading byte order mark is dropped; a unit that is invalid in the charset, or that
// names no character (above U+10FFFF, a surrogate), becomes one U+FFFD, and the text goes on after
// it. The result is always valid UTF-8. Throws TextDecodingError for a charset that is not
// supported.
std::string decodeText(std::string_view body, std::string_view contentType);

// The charset parameter of a Content-Type value, as written; empty when there is none.
std::string charsetOf(std::string_view contentType);

} // namespace net
