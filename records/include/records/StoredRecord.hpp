#pragma once
// The record kept on the device, one table row per record.
#include <core/Property.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace records {

struct StoredRecord {
    std::int32_t id = 0; // assigned by the store on insert
    core::Text keyText;
    core::Text secondText;
    core::Text choiceText;
    core::Text extraText1;
    core::Text extraText2;
    core::Text extraText3;
    core::Text extraText4;

    // The names are the table's columns and the row cell's binding paths.
    static const std::array<core::Property<StoredRecord>, 8>& properties();

    // RecordTextFormat filled with id, keyText, secondText and choiceText; a missing text
    // shows as nothing.
    std::string toText() const;
};

} // namespace records
