#pragma once
// Replies of the plant service as the tests script them.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace support {

inline std::string str(std::string_view text) {
    return std::string(text);
}

// A reply listing one item per text, under the item type's first key.
template <class Item> std::string listReply(const std::vector<std::string>& firsts) {
    auto array = nlohmann::json::array();
    for (const auto& first : firsts) {
        array.push_back({{str(Item::properties()[0].name), first}});
    }
    return array.dump();
}

} // namespace support
