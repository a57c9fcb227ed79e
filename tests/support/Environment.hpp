#pragma once
// The process's environment as a test sets it: a variable set for a while, put back afterwards.
#include <cstdlib>
#include <optional>
#include <string>

namespace support {

// Sets an environment variable for the life of the object, as it was before afterwards. Set and
// put back while no other thread reads the environment.
class ScopedVariable {
public:
    // NOLINTBEGIN(concurrency-mt-unsafe)
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    // NOLINTEND(concurrency-mt-unsafe)
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace support
