#include "toolkit/Counting.hpp"

#include "toolkit/Views.hpp"

#include <core/DeviceLanguage.hpp>

#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <stdexcept>

namespace toolkit {
namespace {

// ICU reads a BCP 47 tag or its own form; a POSIX name loses its codeset and modifier first.
icu::Locale localeOf(std::string_view locale) {
    const std::string name(locale.substr(0, std::min(locale.find('.'), locale.find('@'))));
    if (name.empty() || name == "C" || name == "POSIX") {
        return icu::Locale::getEnglish();
    }
    icu::Locale found(name.c_str());
    return found.isBogus() ? icu::Locale::getEnglish() : found;
}

std::string readable(UErrorCode status, std::string_view format) {
    return std::string("a count message ICU cannot read (") + u_errorName(status) +
           "): " + std::string(format);
}

} // namespace

std::string formatCount(std::string_view format, std::int64_t count, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    const auto pattern = icu::UnicodeString::fromUTF8(
        icu::StringPiece(format.data(), static_cast<int32_t>(format.size())));
    icu::MessageFormat message(pattern, localeOf(locale), status);
    if (U_FAILURE(status)) {
        throw std::invalid_argument(readable(status, format));
    }
    const icu::UnicodeString names[] = {"count"};
    const icu::Formattable values[] = {icu::Formattable(static_cast<int64_t>(count))};
    icu::UnicodeString out;
    message.format(names, values, 1, out, status);
    if (U_FAILURE(status)) {
        throw std::invalid_argument(readable(status, format));
    }
    std::string text;
    out.toUTF8String(text);
    return text;
}

void Picker::setCountFormat(std::string format) {
    if (format == countFormat_) {
        return;
    }
    if (!format.empty()) {
        (void)formatCount(format, 1, "en"); // read once here, so a broken one fails where it is set
    }
    countFormat_ = std::move(format);
    changed(Change::Look);
}

std::string Picker::shownTitle() const {
    if (countFormat_.empty() || hasSelection() || itemCount() == 0) {
        return title_;
    }
    return formatCount(countFormat_, static_cast<std::int64_t>(itemCount()), core::deviceLocale());
}

std::string Picker::countText() const {
    if (countFormat_.empty()) {
        return {};
    }
    return formatCount(countFormat_, static_cast<std::int64_t>(itemCount()), core::deviceLocale());
}

} // namespace toolkit
