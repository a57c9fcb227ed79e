#include "app/Main.hpp"

#include "app/AppDelegate.hpp"

#include <core/Errors.hpp>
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

// Whatever escapes a flow or a handler is classified once, as a request's failure is: the
// device's database failing (when a screen lists the plants) has its own words, anything else is
// unexpected.
remote::Failure escapedFailure(const std::exception_ptr& error) {
    return core::readError(error, [](const std::exception* thrown) {
        if (const auto* store = dynamic_cast<const orm::Error*>(thrown)) {
            return remote::storeFailure(*store);
        }
        return remote::Failure{
            remote::Failure::Kind::Request,
            fmt::format(fmt::runtime(std::string_view(res::UnexpectedErrorFormat)),
                        res::isolated(thrown ? thrown->what() : "unknown error")),
        };
    });
}

// It ends in one problem alert; the application goes on.
void showUnhandledError(const std::exception_ptr& error) {
    toolkit::AlertCenter::show(std::string(res::ProblemTitleText), escapedFailure(error).words,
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
