#pragma once
// Pictures drawn in code as SVG: one per family, and one per plant with its tag as a caption.
#include "PlantData.hpp"

#include <string>
#include <string_view>

namespace service {

// The family's picture, its common name in the language asked for.
std::string familyPicture(const Family& family, res::Language language);
std::string plantPicture(const Family& family, std::string_view tag);

} // namespace service
