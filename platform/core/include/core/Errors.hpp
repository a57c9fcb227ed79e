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

// The one place an error that escaped is opened: `read` is given the standard exception that was
// thrown (null when something else was), while it is held, and its answer is returned. What the
// error means is read from it once, by whoever knows its kinds.
template <class Read> auto readError(const std::exception_ptr& error, const Read& read) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return read(&thrown);
    } catch (...) {
        return read(static_cast<const std::exception*>(nullptr));
    }
}

// The message of an error, whatever was thrown.
std::string errorMessage(const std::exception_ptr& error);

} // namespace core
