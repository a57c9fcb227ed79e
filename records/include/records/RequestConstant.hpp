#pragma once
// The fixed text that record-based requests carry.
#include <resources/Resources.hpp>

#include <string>

namespace records {

struct RequestConstant {
    std::string value = std::string(res::RequestConstantText);
};

} // namespace records
