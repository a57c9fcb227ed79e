#pragma once
// Texts that count something, written as the device's language writes the number and its plural.
#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

// `format` in ICU's message syntax with the one argument `count`, in the language of `locale`
// ("de_DE.UTF-8", "ar"; any other or none reads as English). Throws std::invalid_argument when
// ICU cannot read the message.
std::string formatCount(std::string_view format, std::int64_t count, std::string_view locale);

} // namespace toolkit
