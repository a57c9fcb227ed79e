#include "toolkit/Counting.hpp"

#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace toolkit {
namespace {

// Only the checked parts of the shown language reach ICU, never a name as the environment wrote it.
std::string icuTagOf(const core::ShownLanguage& language) {
    return language.tag() + "-u-nu-latn";
}

std::string readable(UErrorCode status, std::string_view format) {
    return std::string("a count message ICU cannot read (") + u_errorName(status) +
           "): " + std::string(format);
}

// The messages read so far, by language and text. The resources hold a few count texts in a few
// languages; a bound keeps any other use from growing it without end.
class Formats {
public:
    std::string format(std::string_view format, std::int64_t count,
                       const core::ShownLanguage& language) {
        const std::lock_guard lock(guard_);
        const icu::MessageFormat& message = compiled(format, language);
        const icu::UnicodeString names[] = {"count"};
        const icu::Formattable values[] = {icu::Formattable(static_cast<int64_t>(count))};
        icu::UnicodeString out;
        UErrorCode status = U_ZERO_ERROR;
        message.format(names, values, 1, out, status);
        if (U_FAILURE(status)) {
            throw std::invalid_argument(readable(status, format));
        }
        std::string text;
        out.toUTF8String(text);
        return text;
    }

private:
    static constexpr std::size_t Kept = 256;

    const icu::MessageFormat& compiled(std::string_view format,
                                       const core::ShownLanguage& language) {
        auto key = std::make_pair(icuTagOf(language), std::string(format));
        if (auto found = kept_.find(key); found != kept_.end()) {
            return *found->second;
        }
        UErrorCode status = U_ZERO_ERROR;
        const auto locale = icu::Locale::forLanguageTag(key.first, status);
        if (U_FAILURE(status)) {
            throw std::invalid_argument("no locale for " + key.first);
        }
        const auto pattern = icu::UnicodeString::fromUTF8(
            icu::StringPiece(format.data(), static_cast<int32_t>(format.size())));
        auto message = std::make_unique<icu::MessageFormat>(pattern, locale, status);
        if (U_FAILURE(status)) {
            throw std::invalid_argument(readable(status, format));
        }
        if (kept_.size() >= Kept) {
            kept_.clear();
        }
        return *kept_.emplace(std::move(key), std::move(message)).first->second;
    }

    std::mutex guard_; // any thread may count
    std::map<std::pair<std::string, std::string>, std::unique_ptr<icu::MessageFormat>> kept_;
};

Formats& formats() {
    static Formats kept;
    return kept;
}

} // namespace

std::string formatCount(std::string_view format, std::int64_t count,
                        const core::ShownLanguage& language) {
    return formats().format(format, count, language);
}

} // namespace toolkit
