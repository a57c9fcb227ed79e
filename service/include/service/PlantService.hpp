#pragma once
// What the stand-in service answers, apart from any networking: one request target in, one
// answer out. It keeps the plants registered in this run.
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace service {

struct Answer {
    int status = 200;
    std::string contentType;
    std::string body;
};

class PlantService {
public:
    // `basePath` is the path of the service's base address ("/" unless it has one).
    explicit PlantService(std::string basePath = "/");

    // Texts for people come in the language `acceptLanguage` asks for, English when it asks
    // for none the service speaks.
    Answer answer(std::string_view method, std::string_view target,
                  std::string_view acceptLanguage = {});

private:
    std::string basePath_;
    // Family and nickname by tag. A registration is idempotent: the same plant again is
    // accepted again, so that a device that could not save the first confirmation can retry.
    std::map<std::string, std::pair<std::string, std::string>, std::less<>> registered_;
};

} // namespace service
