// plant-store-fill <data-home> <count>: writes <count> plants straight into the database file of
// the application whose XDG_DATA_HOME is <data-home>, before it starts.
#include "support/StoreFill.hpp"

#include <charconv>
#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    int count = -1;
    if (argc == 3) {
        const char* end = argv[2] + std::strlen(argv[2]);
        auto [at, error] = std::from_chars(argv[2], end, count);
        if (error != std::errc() || at != end) {
            count = -1;
        }
    }
    if (count < 0) {
        std::cerr << "usage: plant-store-fill <data-home> <count>\n";
        return 2;
    }
    try {
        support::fillStore(argv[1], count);
    } catch (const std::exception& error) {
        std::cerr << "plant-store-fill: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
