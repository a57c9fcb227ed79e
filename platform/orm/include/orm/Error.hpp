#pragma once
#include <stdexcept>
#include <string>

namespace orm {

// A failure of the database or of its file: what was attempted, on which file, and SQLite's own
// message. The codes are SQLite's result codes (primary and extended).
class Error : public std::runtime_error {
public:
    Error(const std::string& message, int code, int extendedCode)
        : std::runtime_error(message), code_(code), extendedCode_(extendedCode) {}

    int code() const noexcept { return code_; }
    int extendedCode() const noexcept { return extendedCode_; }

private:
    int code_;
    int extendedCode_;
};

// An insert whose row was written, but whose identity is beyond what the record holds, so it
// could not be given back to the record: the row stands.
class IdentityOutOfRange : public Error {
public:
    using Error::Error;
};

} // namespace orm
