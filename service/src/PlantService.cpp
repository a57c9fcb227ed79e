/*
 * Answers one HTTP request to the plant service with a status, a content type and a body, almost
 * always JSON and SVG only for pictures. The target must lie under the base path. The rest is
 * split into a path and a query, and the query is percent-decoded, checked for UTF-8 and refused
 * on repeated names before any path is looked at. The path is matched against the address heads
 * the application uses: registration, picture lookup, care advice, topics, products and offers.
 * Anything else is tried as a picture address. A failed check anywhere throws a Refusal, which
 * answer catches and turns into a JSON error with that HTTP status.
 */
#include "service/PlantService.hpp"

#include "Pictures.hpp"
#include "PlantData.hpp"

#include <resources/Resources.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace service {
namespace {

// Keys keep the order they are written in, as the records declare them.
using Json = nlohmann::ordered_json;

// Counted in characters by characterCount, not bytes: a tag of 40 'é' is 80 bytes and still within
// the limit.
constexpr std::size_t maxTagLength = 40;
constexpr std::size_t maxNicknameLength = 60;

// A request that cannot be answered: its status and why.
struct Refusal {
    // The HTTP status the error is sent with: 400 for bad parameters, 404 for an unknown address,
    // 405 for a method other than GET.
    int status;
    std::string message;
};

// Compact output (indent -1) with non-ASCII characters left as UTF-8; the replace handler writes
// U+FFFD for invalid UTF-8 in a text instead of throwing while dumping.
Answer json(const Json& value, int status = 200) {
    return {status, "application/json; charset=utf-8",
            value.dump(-1, ' ', false, Json::error_handler_t::replace)};
}

// The error body and the HTTP status agree: a 404 is sent as {"error": message, "status": 404}
// with status 404.
Answer refusal(const Refusal& refused) {
    return json({{"error", refused.message}, {"status", refused.status}}, refused.status);
}

// The parameter name in an address text such as "&family=" or "register?tag=".
std::string parameterOf(std::string_view text) {
    // Only what follows '?' counts, then any leading '&' or '?' and trailing '=' are cut:
    // "register?tag=" gives "tag" and "&family=" gives "family".
    if (auto question = text.find('?'); question != std::string_view::npos) {
        text = text.substr(question + 1);
    }
    while (!text.empty() && (text.front() == '&' || text.front() == '?')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// The part before any '?': "register?tag=" gives "register", and a text without '?' is kept whole.
std::string pathOf(std::string_view head) {
    return std::string(head.substr(0, head.find('?')));
}

// -1 marks a character that is not a hex digit, which decode treats as a broken escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The lead byte fixes the sequence length, and a stray continuation byte or 0xF8 and above gives 0
// and fails. The mask 0x7F >> length keeps its payload bits, and each following byte must be
// 10xxxxxx. Overlong forms, values past U+10FFFF and surrogates are refused. C3 A9 gives 0x03 << 6
// | 0x29 = 0xE9 and is accepted; C0 80 gives 0, below the two-byte minimum 0x80, and is refused.
bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xE  ? 3
                             : (c >> 3) == 0x1E ? 4
                                                : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        std::uint32_t point = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

// How many characters (code points) a UTF-8 text holds, as the application's entries count them:
// every byte but the continuation bytes (10xxxxxx) starts one.
std::size_t characterCount(std::string_view text) {
    // Right only for valid UTF-8, which decode ensures for every query value: "é" (C3 A9) counts
    // as one character.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    }));
}

// Percent-decoding of one component; a broken escape or text that is not UTF-8 is refused.
std::string decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        // Both hex digits must be there: "%4" at the end of the text or "%G1" is refused, not kept
        // as it stands. Only '%' is decoded, so '+' stays a '+'.
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            throw Refusal{400, "the address holds a broken percent escape"};
        }
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Checked after decoding because escapes can form any byte: "%C3%A9" becomes é, while "%FF" is
    // refused.
    if (!isValidUtf8(decoded)) {
        throw Refusal{400, "the address holds text that is not UTF-8"};
    }
    return decoded;
}

struct Query {
    std::map<std::string, std::string, std::less<>> values;

    // Pieces are split on '&' and empty ones skipped, so "a=1&&b=2" holds two values, and a piece
    // without '=' gets an empty value. Name and value are decoded apart, so an escaped '=' or '&'
    // stays inside them.
    static Query parse(std::string_view text) {
        Query query;
        while (!text.empty()) {
            auto amp = text.find('&');
            auto piece = text.substr(0, amp);
            text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
            if (piece.empty()) {
                continue;
            }
            auto equals = piece.find('=');
            auto name = decode(piece.substr(0, equals));
            auto value =
                equals == std::string_view::npos ? std::string{} : decode(piece.substr(equals + 1));
            // A repeated name is refused even when both values agree.
            if (!query.values.emplace(name, std::move(value)).second) {
                throw Refusal{400, "the parameter '" + name + "' is given twice"};
            }
        }
        return query;
    }

    // A parameter that is present but empty still counts as given; each caller decides whether
    // empty will do.
    const std::string& required(const std::string& name) const {
        auto found = values.find(name);
        if (found == values.end()) {
            throw Refusal{400, "the parameter '" + name + "' is missing"};
        }
        return found->second;
    }
};

// Only space, tab, CR and LF count as blank, so a text of non-breaking spaces is not blank.
std::string_view trimmed(std::string_view text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Bytes below 0x20 and DEL count; every byte of a multi-byte UTF-8 character is 0x80 or above and
// passes.
bool hasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The parameter names, taken from the address texts the application sends.
struct Names {
    std::string tag = parameterOf(res::SubmitAddressHead);
    std::string family = parameterOf(res::AddressJoinText);
    std::string nickname = parameterOf(res::SubmitAddressLink);
    std::string client = parameterOf(res::ConstantLinkText);
    std::string task = parameterOf(res::QueryFirstChoiceLink);
    std::string month = parameterOf(res::QuerySecondChoiceLink);
    std::string topic = parameterOf(res::SecondLevelLink);
    std::string product = parameterOf(res::ThirdLevelLink);
};
// Built once, on the first call, from the application's own address texts.
const Names& names() {
    static const Names all;
    return all;
}

// The checks every record-based request shares: the client constant, a tag, a known family.
const Family& checkRecordRequest(const Query& query) {
    // Checked in this order, so a request with several faults reports the client first. The client
    // value must equal the constant exactly, and a missing parameter is refused by required.
    if (query.required(names().client) != res::RequestConstantText) {
        throw Refusal{400, "this client is not known to the plant service"};
    }
    if (trimmed(query.required(names().tag)).empty()) {
        throw Refusal{400, "the plant tag is empty"};
    }
    const auto* family = findFamily(query.required(names().family));
    if (!family) {
        throw Refusal{400, "the plant family is not known"};
    }
    return *family;
}

// at() throws std::out_of_range for an index past the key list rather than reading beyond it.
std::string keyOf(const auto& keys, std::size_t index) {
    return std::string(keys.at(index));
}

// Two records under the same key: the family picture and the tag's own, so tag "rose1" gives
// "rose1.svg". picture() below tells the two apart by their stem.
Answer pictureLookup(const Query& query) {
    checkRecordRequest(query);
    const auto key = keyOf(res::OneValueRecordKeys, 0);
    return json(
        Json::array({{{key, "family.svg"}}, {{key, query.required(names().tag) + ".svg"}}}));
}

Answer advice(const Query& query, res::Language language) {
    const auto& family = checkRecordRequest(query);
    const auto& task = query.required(names().task);
    const auto& month = query.required(names().month);
    const auto& months = res::SecondChoiceItemTexts.canonical();
    // The month must equal one of the canonical month texts exactly, and its position is the month
    // number: the third text gives 2.
    const auto monthIndex = std::find(months.begin(), months.end(), month) - months.begin();
    if (monthIndex == static_cast<std::ptrdiff_t>(months.size())) {
        throw Refusal{400, "the month is not known"};
    }
    // adviceFor alone decides whether the task is known. Each record echoes the task and month as
    // they were sent.
    auto found = adviceFor(family, task, static_cast<int>(monthIndex), language);
    if (!found) {
        throw Refusal{400, "the care task is not known"};
    }
    const auto& keys = res::FourValueRecordKeys;
    auto items = Json::array();
    for (const auto& item : *found) {
        items.push_back({{keyOf(keys, 0), task},
                         {keyOf(keys, 1), month},
                         {keyOf(keys, 2), item.advice},
                         {keyOf(keys, 3), item.detail}});
    }
    return json(items);
}

// Each text becomes a one-key object: ["a", "b"] gives [{key: "a"}, {key: "b"}].
Answer list(const std::vector<std::string>& texts, std::string_view key) {
    auto items = Json::array();
    for (const auto& text : texts) {
        items.push_back({{std::string(key), text}});
    }
    return json(items);
}

Answer offers(const Query& query, res::Language language) {
    const auto& family = checkRecordRequest(query);
    const auto& keys = res::FourValueRecordBKeys;
    auto items = Json::array();
    // The topic is turned into the service's own name first, while the product goes as sent
    // because offersFor matches it in any language. An unknown topic or product gives an empty
    // array with status 200, not a refusal.
    for (const auto& offer : offersFor(family, canonicalTopic(query.required(names().topic)),
                                       query.required(names().product), language)) {
        items.push_back({{keyOf(keys, 0), offer.offer},
                         {keyOf(keys, 1), offer.shop},
                         {keyOf(keys, 2), offer.size},
                         {keyOf(keys, 3), offer.price}});
    }
    return json(items);
}

// Why a registration is refused; none when it is accepted.
std::optional<RefusalReason> refusalOf(std::string_view tag, std::string_view nickname,
                                       std::string_view familyName) {
    // Checks run tag, nickname, family, and the first failure is reported. Blankness is judged on
    // the trimmed text but length on the whole text, so surrounding spaces count toward the 40 or
    // 60 characters.
    if (trimmed(tag).empty()) {
        return RefusalReason::BlankTag;
    }
    if (characterCount(tag) > maxTagLength) {
        return RefusalReason::LongTag;
    }
    if (hasControl(tag)) {
        return RefusalReason::ControlInTag;
    }
    if (trimmed(nickname).empty()) {
        return RefusalReason::BlankNickname;
    }
    if (characterCount(nickname) > maxNicknameLength) {
        return RefusalReason::LongNickname;
    }
    if (hasControl(nickname)) {
        return RefusalReason::ControlInNickname;
    }
    if (!findFamily(familyName)) {
        return RefusalReason::UnknownFamily;
    }
    return std::nullopt;
}

// The status the application knows a refusal by.
std::string_view statusOf(RefusalReason reason) {
    // Related reasons share one status, so the application tells only the field apart. TagTaken
    // falls through to "already-registered".
    switch (reason) {
    case RefusalReason::BlankTag:
    case RefusalReason::LongTag:
    case RefusalReason::ControlInTag:
        return "invalid-tag";
    case RefusalReason::BlankNickname:
    case RefusalReason::LongNickname:
    case RefusalReason::ControlInNickname:
        return "invalid-nickname";
    case RefusalReason::UnknownFamily:
        return "unknown-family";
    case RefusalReason::TagTaken:
        break;
    }
    return "already-registered";
}

// The image address: <family>/pictures/<name>, each segment escaped.
std::optional<Answer> picture(std::string_view path, res::Language language) {
    // The link text must start at the first '/', so the family is the first segment and the name
    // is everything after the link. In the form above, "Rosaceae/pictures/rose1.svg" gives family
    // "Rosaceae" and stem "rose1".
    const auto link = std::string(trimmed(res::ImageAddressLink));
    auto first = path.find('/');
    if (first == std::string_view::npos || path.substr(first).find(link) != 0) {
        return std::nullopt;
    }
    const auto familyName = decode(path.substr(0, first));
    const auto name = decode(path.substr(first + link.size()));
    const auto* family = findFamily(familyName);
    // None, and so a 404 from the caller, for an unknown family or a name that is not
    // something.svg: "x.svg" passes, ".svg" alone does not.
    if (!family || name.size() <= 4 || !name.ends_with(".svg")) {
        return std::nullopt;
    }
    const auto stem = std::string_view(name).substr(0, name.size() - 4);
    // The stem "family" gives the family picture in the language asked for; any other stem is
    // drawn as a plant picture, which takes no language.
    return Answer{200, "image/svg+xml",
                  stem == "family" ? familyPicture(*family, language)
                                   : plantPicture(*family, stem)};
}

} // namespace

// Normalised to start and end with '/': "plants" becomes "/plants/", and an empty base becomes
// "/".
PlantService::PlantService(std::string basePath) : basePath_(std::move(basePath)) {
    if (!basePath_.starts_with('/')) {
        basePath_.insert(0, "/");
    }
    if (!basePath_.ends_with('/')) {
        basePath_ += '/';
    }
}

Answer PlantService::answer(std::string_view method, std::string_view target,
                            std::string_view acceptLanguage) {
    const auto language = languageAsked(acceptLanguage);
    try {
        if (method != "GET") {
            throw Refusal{405, "the plant service answers GET requests only"};
        }
        // Because the base ends with '/', "/plantsX/register" does not match a base of "/plants/".
        if (!target.starts_with(basePath_)) {
            throw Refusal{404, "there is nothing at this address"};
        }
        target.remove_prefix(basePath_.size());
        const auto question = target.find('?');
        const auto path = target.substr(0, question);
        // Parsed before dispatch, so a broken escape, non-UTF-8 text or repeated parameter is
        // refused with 400 on every address, picture addresses included.
        const auto query = Query::parse(
            question == std::string_view::npos ? std::string_view{} : target.substr(question + 1));

        if (path == pathOf(res::SubmitAddressHead)) {
            const auto& tag = query.required(names().tag);
            const auto& nickname = query.required(names().nickname);
            const auto& familyName = query.required(names().family);
            auto refused = refusalOf(tag, nickname, familyName);
            if (!refused) {
                // Only a request that passed every check is stored. The same tag sent again with
                // the same family and nickname is accepted again; if either differs the answer is
                // TagTaken, and the first registration stays.
                if (auto [known, added] = registered_.try_emplace(tag, familyName, nickname);
                    !added && known->second != std::pair(familyName, nickname)) {
                    refused = RefusalReason::TagTaken;
                }
            }
            // Registration refusals are not HTTP errors: they come back with status 200 and a
            // status text.
            const auto statusKey = keyOf(res::SubmitReplyItemKeys, 0);
            if (!refused) {
                return json(Json::array({{{statusKey, res::AcceptedStatusValue}}}));
            }
            // Beside the status the application acts on, why, for the person to read.
            return json(Json::array(
                {{{statusKey, statusOf(*refused)}, {"message", messageOf(*refused, language)}}}));
        }
        if (path == pathOf(res::ImageLookupHead)) {
            return pictureLookup(query);
        }
        if (path == pathOf(res::QueryAddressHead)) {
            return advice(query, language);
        }
        if (path == pathOf(res::SecondLevelHead)) {
            return list(topicsFor(checkRecordRequest(query), language),
                        res::OneValueRecordBKeys.at(0));
        }
        if (path == pathOf(res::ThirdLevelHead)) {
            const auto& family = checkRecordRequest(query);
            return list(
                productsFor(family, canonicalTopic(query.required(names().topic)), language),
                res::OneValueRecordCKeys.at(0));
        }
        if (path == pathOf(res::FourthLevelHead)) {
            return offers(query, language);
        }
        // Tried after every named head; whatever it does not recognise ends as a 404.
        if (auto image = picture(path, language)) {
            return *image;
        }
        throw Refusal{404, "there is nothing at this address"};
    } catch (const Refusal& refused) {
        return refusal(refused);
    }
}

} // namespace service
