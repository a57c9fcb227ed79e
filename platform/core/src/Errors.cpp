/*
 * Holds two process-wide handlers for unhandled errors. reportUnhandledError passes the error to
 * the installed handler, else to the fallback, else writes its message to stderr.
 */
#include "core/Errors.hpp"

#include <iostream>

namespace core {
namespace {
// Function-local statics are built on first use.
UnhandledErrorHandler& installed() {
    static UnhandledErrorHandler handler;
    return handler;
}
UnhandledErrorHandler& fallback() {
    static UnhandledErrorHandler handler;
    return handler;
}
} // namespace

void setUnhandledErrorHandler(UnhandledErrorHandler handler) {
    installed() = std::move(handler);
}

void setFallbackErrorHandler(UnhandledErrorHandler handler) {
    fallback() = std::move(handler);
}

void reportUnhandledError(const std::exception_ptr& error) {
    try {
        // An installed handler takes precedence; the fallback runs only while none is installed.
        if (installed()) {
            installed()(error);
            return;
        }
        if (fallback()) {
            fallback()(error);
            return;
        }
        std::cerr << "unhandled error: " << errorMessage(error) << '\n';
    } catch (...) {
        // Reporting must never take the application down.
    }
}

std::string errorMessage(const std::exception_ptr& error) {
    // A null exception pointer given to the callback gives the message "unknown error".
    return readError(error, [](const std::exception* thrown) {
        return std::string(thrown ? thrown->what() : "unknown error");
    });
}

} // namespace core
