// The markup loader: any text builds a page or is refused with a runtime_error.
#include <toolkit/Page.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

class FuzzPage : public toolkit::Page {
public:
    explicit FuzzPage(std::string_view markup) {
        loadMarkup(markup, {{"onGo", [](toolkit::View&, const toolkit::Tap&) {}}});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        FuzzPage page(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
