#include "launcher/Launcher.hpp"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace launcher {
namespace {
LaunchSettings applied;
std::vector<std::string> order;
} // namespace

int launch(int argc, char** argv, int mode, const LaunchSettings& settings,
           const ApplicationImage& image) {
    // Settings first, before any of the application's code is loaded; the memory manager's
    // options last, as it reads them when it starts.
    order.clear();
    applied.diagnosticLevel = settings.diagnosticLevel;
    order.emplace_back("diagnosticLevel");
    applied.debuggerSupport = settings.debuggerSupport;
    order.emplace_back("debuggerSupport");
    applied.memoryManagerOptions = settings.memoryManagerOptions;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the launcher runs before any thread is started
    ::setenv(std::string(MemoryManagerEnvironment).c_str(), settings.memoryManagerOptions.c_str(),
             1);
    order.emplace_back("memoryManagerOptions");
    diagnostic(1, "launch settings applied");

    if (mode != 0) {
        throw std::invalid_argument("unknown launch mode " + std::to_string(mode));
    }
    if (!image.entry) {
        throw std::runtime_error("the application has no entry function");
    }
    if (image.registerClasses) {
        image.registerClasses();
    }
    diagnostic(1, "running the entry function");
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return image.entry(std::move(args));
}

const LaunchSettings& appliedSettings() {
    return applied;
}
const std::vector<std::string>& appliedOrder() {
    return order;
}

void diagnostic(int level, std::string_view message) {
    if (level > 0 && applied.diagnosticLevel >= level) {
        std::clog << "launcher: " << message << '\n';
    }
}

} // namespace launcher
