#pragma once
// The record kept on the device, one table row per record.
#include <toolkit/Property.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace records {

struct StoredRecord {
    std::int32_t id = 0; // assigned by the store on insert
    toolkit::Text keyText;
    toolkit::Text secondText;
    toolkit::Text choiceText;
    toolkit::Text extraText1;
    toolkit::Text extraText2;
    toolkit::Text extraText3;
    toolkit::Text extraText4;

    // The names are the table's columns and the row cell's binding paths.
    static const std::array<toolkit::Property<StoredRecord>, 8>& properties();

    // RecordTextFormat filled with id, keyText, secondText and choiceText; a missing text
    // shows as nothing.
    std::string toText() const;
};

} // namespace records
