#pragma once
// The platform launcher: applies the launch settings, loads the application's code and runs
// its entry function.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

struct LaunchSettings {
    std::string memoryManagerOptions; // handed to the memory manager's environment
    int diagnosticLevel = 0;          // messages print only at levels above 0
    bool debuggerSupport = false;
};

// What the launcher loads: the native classes of the application and its entry function.
struct ApplicationImage {
    std::function<void()> registerClasses;
    std::function<int(std::vector<std::string>)> entry;
};

// The environment variable that carries the memory manager's options.
inline constexpr std::string_view MemoryManagerEnvironment = "MEMORY_MANAGER_OPTIONS";

// Mode 0 runs the image's entry function and returns its result.
int launch(int argc, char** argv, int mode, const LaunchSettings& settings,
           const ApplicationImage& image);

// The settings of the running launch, and the order they were applied in.
const LaunchSettings& appliedSettings();
const std::vector<std::string>& appliedOrder();
void diagnostic(int level, std::string_view message);

} // namespace launcher
