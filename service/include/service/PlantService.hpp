#pragma once
// What the stand-in service answers, apart from any networking: one request target in, one
// answer out. It keeps the tags registered in this run.
#include <set>
#include <string>
#include <string_view>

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

    Answer answer(std::string_view method, std::string_view target);

private:
    std::string basePath_;
    std::set<std::string, std::less<>> registeredTags_;
};

} // namespace service
