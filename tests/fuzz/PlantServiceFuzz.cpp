// The stand-in service's answers: the input's first line is the method, the rest the request
// target. Every answer has a known status, and a JSON answer is valid JSON (so valid UTF-8).
#include <service/PlantService.hpp>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static service::PlantService plants;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const auto method = newline == std::string_view::npos ? "GET" : input.substr(0, newline);
    const auto target = newline == std::string_view::npos ? input : input.substr(newline + 1);
    const auto answer = plants.answer(method, target);
    if (answer.status != 200 && answer.status != 400 && answer.status != 404 &&
        answer.status != 405) {
        std::abort();
    }
    if (answer.contentType.starts_with("application/json") &&
        !nlohmann::json::accept(answer.body)) {
        std::abort();
    }
    if (answer.contentType == "image/svg+xml" && !answer.body.starts_with("<svg ")) {
        std::abort();
    }
    return 0;
}
