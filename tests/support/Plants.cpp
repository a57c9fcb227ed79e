/*
 * Helps flow tests build plant records, store them through the application's local store, and
 * recognise alert messages by their resource formats. matchesFormat splits a format into the fixed
 * text around its brace pairs. It then checks that a message holds those pieces in order, with
 * something non-empty in each gap. isRequestErrorMessage tries this against each of ten
 * request-error formats.
 */
#include "support/Plants.hpp"

#include <ios/Foundation.hpp>
#include <records/LocalStore.hpp>
#include <resources/Resources.hpp>

#include <fmt/format.h>

namespace support {

records::StoredRecord plant(core::Text key, core::Text nickname, core::Text family) {
    records::StoredRecord record;
    record.keyText = std::move(key);
    record.secondText = std::move(nickname);
    record.choiceText = std::move(family);
    return record;
}

std::vector<records::StoredRecord> storePlants(std::vector<records::StoredRecord> plants) {
    records::LocalStore store;
    for (auto& record : plants) {
        // One store takes all the records in the given order and is closed before returning.
        // Whatever insertRecord writes into each record is what the returned vector holds.
        store.insertRecord(record);
    }
    store.close();
    return plants;
}

bool matchesFormat(std::string_view format, std::string_view message) {
    // The fixed pieces between the placeholders, in order.
    std::vector<std::string_view> pieces;
    // A '{' with no matching '}' after it is left as fixed text, along with the rest of the
    // format.
    for (std::size_t at = 0;;) {
        const auto open = format.find('{', at);
        const auto close = open == std::string_view::npos ? open : format.find('}', open);
        if (close == std::string_view::npos) {
            pieces.push_back(format.substr(at));
            break;
        }
        pieces.push_back(format.substr(at, open - at));
        at = close + 1;
    }
    if (!message.starts_with(pieces.front())) {
        return false;
    }
    message.remove_prefix(pieces.front().size());
    // For example, format "Error {0}: {1}." gives the pieces "Error ", ": " and ".". Taking "Error
    // " off "Error 404: gone." leaves "404: gone.". The search for ": " from position 1 finds it
    // at 3, leaving "gone.", whose length of 5 is more than 1 and which ends with ".", so it
    // matches.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        // Each placeholder holds at least one character.
        const auto found = message.find(pieces[i], 1);
        if (found == std::string_view::npos) {
            return false;
        }
        message.remove_prefix(found + pieces[i].size());
    }
    // A format with no placeholder matches only a message equal to it.
    return pieces.size() == 1
               ? message.empty()
               : message.size() > pieces.back().size() && message.ends_with(pieces.back());
}

bool isRequestErrorMessage(std::string_view message) {
    for (auto format : {res::RequestErrorFormat, res::NoConnectionFormat, res::TookTooLongFormat,
                        res::NotTrustedFormat, res::NotSecureFormat, res::TooManyRedirectsFormat,
                        res::UnreadableReplyFormat, res::UnreadableStatusFormat,
                        res::IncompleteRecordFormat, res::DatabaseErrorFormat}) {
        if (matchesFormat(format, message)) {
            return true;
        }
    }
    return false;
}

std::string pictureOf(std::string_view key) {
    // The format is known only at run time, so fmt::runtime is needed to pass it to fmt::format.
    return fmt::format(fmt::runtime(std::string_view(res::PictureDescriptionFormat)), key);
}

std::string databaseFolder() {
    return (ios::documentsFolder() / res::DatabaseFolderSegments[0] /
            res::DatabaseFolderSegments[1])
        .string();
}

} // namespace support
