#pragma once
// A text as it reads: the soft hyphens of the resources mark where a long word may break across
// lines, and are no part of its words.
#include <core/Property.hpp>

#include <string>
#include <string_view>

namespace support {

inline std::string withoutSoftHyphens(std::string_view text) {
    return *core::asRead(std::string(text));
}

} // namespace support
