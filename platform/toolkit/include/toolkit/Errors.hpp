#pragma once
#include <exception>
#include <functional>
#include <string>

namespace toolkit {

// The application's handler of errors that leave a flow or an event handler. The default one
// shows a plain problem alert; the application installs its own with its texts.
using UnhandledErrorHandler = std::function<void(std::exception_ptr)>;
void setUnhandledErrorHandler(UnhandledErrorHandler handler);
void reportUnhandledError(std::exception_ptr error);

// The message of an error, whatever was thrown.
std::string errorMessage(const std::exception_ptr& error);

} // namespace toolkit
