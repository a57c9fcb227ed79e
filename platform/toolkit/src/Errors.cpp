/*
 * Routes errors nobody caught to the installed handler, or else to a problem alert with an OK
 * button.
 */
#include "toolkit/Errors.hpp"

#include "toolkit/Alerts.hpp"

namespace toolkit {
namespace {
UnhandledErrorHandler& installed() {
    static UnhandledErrorHandler handler;
    return handler;
}
} // namespace

void setUnhandledErrorHandler(UnhandledErrorHandler handler) {
    installed() = std::move(handler);
}

void reportUnhandledError(std::exception_ptr error) {
    try {
        if (installed()) {
            installed()(error);
            return;
        }
        AlertCenter::show("Problem", errorMessage(error), {{"OK", AlertButtonRole::Dismiss}},
                          [](std::size_t) {});
    } catch (...) {
        // Reporting must never take the application down.
    }
}

std::string errorMessage(const std::exception_ptr& error) {
    try {
        // Rethrown only to read it: a std::exception gives its what() text, anything else a fixed
        // text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace toolkit
