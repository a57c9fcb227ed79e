#pragma once
// Texts that count something, written as the shown language writes the number and its plural.
#include <core/DeviceLanguage.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

// `format` in ICU's message syntax with the one argument `count`, with the plural rules and the
// number format of `language`. Every language writes its numbers in the same (Latin) digits, as
// ids, prices and the clock are. Each message is read once per language and kept. Throws
// std::invalid_argument when ICU cannot read the message.
std::string formatCount(std::string_view format, std::int64_t count,
                        const core::ShownLanguage& language);

} // namespace toolkit
