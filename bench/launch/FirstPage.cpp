// One launch of a program to its first page served, for a whole-process timer (for example
// `/usr/bin/time -v bench_first_page build/release/app/plant-register`): the program is
// started, its page fetched, the program killed, and the time to the page printed.
#include "../FirstPage.hpp"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
        return 2;
    }
    try {
        bench::FirstPage launch(argv[1]);
        const auto taken = launch.measure();
        std::printf("first page after %.0f us\n", taken.count() * 1e6);
        return 0;
    } catch (const std::exception& e) {
        (void)std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
