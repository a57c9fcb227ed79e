#pragma once
// Addresses: URI data escaping and relative-reference resolution.
#include <string>
#include <string_view>

namespace net {

// Every byte outside the unreserved set (letters, digits, "-._~") becomes %XX, upper-case hex,
// so that a value keeps its meaning as data wherever it is put into an address.
std::string escapeData(std::string_view value);

// escapeData for a value that makes a whole path segment: "." and ".." are escaped as well
// ("%2E", "%2E%2E"), so that the value stays a name and is not read as a step up or in place.
std::string escapeSegment(std::string_view value);

// The absolute address that `reference` names when read against the absolute `base`, by the
// standard algorithm for relative references (dot segments removed, query and fragment kept).
// Throws std::invalid_argument when `base` has no scheme.
std::string resolveReference(std::string_view base, std::string_view reference);

} // namespace net
