/*
 * Describes a stored record's fields as named member pointers and renders the record as text
 * through a format taken from resources.
 */
#include "records/StoredRecord.hpp"

#include <resources/Resources.hpp>

#include <fmt/format.h>

namespace records {

const std::array<core::Property<StoredRecord>, 8>& StoredRecord::properties() {
    using P = core::Property<StoredRecord>;
    // Built once on first call and returned by reference afterwards; id comes first, then the
    // seven texts.
    static const std::array list{
        P{"id", &StoredRecord::id},
        P{"keyText", &StoredRecord::keyText},
        P{"secondText", &StoredRecord::secondText},
        P{"choiceText", &StoredRecord::choiceText},
        P{"extraText1", &StoredRecord::extraText1},
        P{"extraText2", &StoredRecord::extraText2},
        P{"extraText3", &StoredRecord::extraText3},
        P{"extraText4", &StoredRecord::extraText4},
    };
    return list;
}

std::string StoredRecord::toText() const {
    auto shown = [](const core::Text& text) {
        // An absent text formats as empty; only id and the first three texts reach the format.
        return text ? std::string_view(*text) : std::string_view();
    };
    return fmt::format(fmt::runtime(std::string_view(res::RecordTextFormat)), id, shown(keyText),
                       shown(secondText), shown(choiceText));
}

} // namespace records
