#pragma once
// Pictures drawn in code as SVG: one per family, and one per plant with its tag as a caption.
#include "PlantData.hpp"

#include <string>
#include <string_view>

namespace service {

std::string familyPicture(const Family& family);
std::string plantPicture(const Family& family, std::string_view tag);

} // namespace service
