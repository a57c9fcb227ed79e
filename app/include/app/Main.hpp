#pragma once
#include <string>
#include <vector>

namespace app {

// The process entry: sets the launch settings and hands control to the platform launcher.
int main(int argc, char** argv);

// The application's entry function, run by the launcher: hands control to UIKit.
int entry(const std::vector<std::string>& args);

// Makes the application's native classes and platform services known (image load).
void registerClasses();

// Declares the iOS implementations of platform services to the dependency lookup.
void registerPlatformServices();

} // namespace app
