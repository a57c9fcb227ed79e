/*
 * Writes colours as lowercase hex, adding alpha only when not opaque: red gives #ff0000.
 */
#include "toolkit/Look.hpp"

#include <fmt/format.h>

namespace toolkit {

std::string Color::hex() const {
    return a == 255 ? fmt::format("#{:02x}{:02x}{:02x}", r, g, b)
                    : fmt::format("#{:02x}{:02x}{:02x}{:02x}", r, g, b, a);
}

const Color Color::Inherit{0, 0, 0, 0};
const Color Color::DarkGreen{0, 100, 0};
const Color Color::DimGray{105, 105, 105};

} // namespace toolkit
