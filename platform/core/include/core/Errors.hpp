#pragma once
#include <exception>
#include <functional>
#include <string>

namespace core {

// The application's handler of errors that leave a flow or an event handler. Without one, the
// fallback handles them: the toolkit's shows a plain problem alert (below the toolkit, the error
// goes to the standard error stream). The application installs its own with its texts.
using UnhandledErrorHandler = std::function<void(std::exception_ptr)>;
void setUnhandledErrorHandler(UnhandledErrorHandler handler);
void setFallbackErrorHandler(UnhandledErrorHandler handler);
void reportUnhandledError(const std::exception_ptr& error);

// The message of an error, whatever was thrown.
std::string errorMessage(const std::exception_ptr& error);

} // namespace core
