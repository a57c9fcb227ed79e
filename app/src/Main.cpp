#include "app/Main.hpp"

#include "app/AppDelegate.hpp"

#include <ios/Foundation.hpp>
#include <ios/UIKit.hpp>
#include <launcher/Launcher.hpp>
#include <net/HttpClient.hpp>
#include <orm/Error.hpp>
#include <remote/RemoteQuery.hpp>
#include <resources/Resources.hpp>
#include <toolkit/Alerts.hpp>
#include <toolkit/Page.hpp>

#include <fmt/format.h>

namespace app {
namespace {

const launcher::LaunchSettings LaunchSettings{
    .memoryManagerOptions = "nursery-size=512k",
    .diagnosticLevel = -1,
    .debuggerSupport = false,
};

// Whatever escapes a flow or a handler ends in one problem alert; the application goes on. The
// device's database failing (when a screen lists the plants) has its own words.
void showUnhandledError(const std::exception_ptr& error) {
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const orm::Error& e) {
        message = remote::storeFailure(e).words;
    } catch (...) {
        message = fmt::format(fmt::runtime(std::string_view(res::UnexpectedErrorFormat)),
                              core::errorMessage(error));
    }
    toolkit::AlertCenter::show(std::string(res::ProblemTitleText), std::move(message),
                               {{std::string(res::DismissText), toolkit::AlertButtonRole::Dismiss}},
                               [](std::size_t) {});
}

} // namespace

void registerClasses() {
    ios::NativeClasses::registerClass<AppDelegate>("AppDelegate");
    registerPlatformServices();
}

int entry(const std::vector<std::string>& args) {
    core::setUnhandledErrorHandler(showUnhandledError);
    // Markup names its texts; they are read in the device's language.
    toolkit::setNamedTexts([](std::string_view name) -> std::optional<std::string> {
        if (auto text = res::textNamed(name)) {
            return std::string(*text);
        }
        return std::nullopt;
    });
    // What the bundle says of the application: the requests name it.
    net::HttpClient::setApplication(std::string(res::ApplicationName),
                                    std::string(res::ApplicationVersion));
    return ios::UIApplicationMain(args, std::nullopt, "AppDelegate");
}

int main(int argc, char** argv) {
    auto* pool = ios::NSAutoreleasePool::alloc()->init();
    int result = launcher::launch(argc, argv, 0, LaunchSettings,
                                  launcher::ApplicationImage{registerClasses, entry});
    pool->drain();
    return result;
}

} // namespace app
