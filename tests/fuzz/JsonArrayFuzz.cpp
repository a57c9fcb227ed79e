// The JSON array reader: any text is read into records or refused with JsonError.
#include <net/Json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// The record each array element is read into: two text fields and a 32-bit count that starts at 0.
struct Item {
    core::Text name;
    core::Text note;
    std::int32_t count = 0;
    // The field table handed to the reader for Item; the function-local static builds it once, and
    // every call returns that same array by reference.
    static const auto& properties() {
        static const std::array list{core::Property<Item>{"name", &Item::name},
                                     core::Property<Item>{"note", &Item::note},
                                     core::Property<Item>{"count", &Item::count}};
        return list;
    }
};

} // namespace

// A JsonError is the expected refusal and is swallowed, and the decoded records are dropped; any
// other exception escapes and ends the run as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)net::decodeJsonArray<Item>(
            std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const net::JsonError&) {
    }
    return 0;
}
