#include "support/Plants.hpp"

#include <records/LocalStore.hpp>
#include <resources/Resources.hpp>

namespace support {

records::StoredRecord plant(toolkit::Text key, toolkit::Text nickname, toolkit::Text family) {
    records::StoredRecord record;
    record.keyText = std::move(key);
    record.secondText = std::move(nickname);
    record.choiceText = std::move(family);
    return record;
}

std::vector<records::StoredRecord> storePlants(std::vector<records::StoredRecord> plants) {
    records::LocalStore store;
    for (auto& record : plants) {
        store.insertRecord(record);
    }
    store.close();
    return plants;
}

bool isRequestErrorMessage(std::string_view message) {
    const std::string_view format = res::RequestErrorFormat;
    const auto hole = format.find("{0}");
    const auto before = format.substr(0, hole);
    const auto after = format.substr(hole + 3);
    return message.size() > before.size() + after.size() && message.starts_with(before) &&
           message.ends_with(after);
}

} // namespace support
