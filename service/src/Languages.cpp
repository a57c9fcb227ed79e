/*
 * Picks the language of an answer from an Accept-Language header, and holds the refusal messages
 * in every language the service speaks. languageAsked splits the header at commas into ranges,
 * weighs each by its q parameter and keeps the heaviest range whose tag res::languageOf
 * recognises. messageOf looks up a row of the table by refusal reason and a column by language, so
 * both enums give plain array positions.
 */
#include "Languages.hpp"

#include <charconv>

namespace service {
namespace {

// Strips only spaces and tabs from both ends; other whitespace stays part of the text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The weight of one range ("fr;q=0.9"): 1 without one, 0 for a broken one.
double weightOf(std::string_view parameters) {
    const auto at = parameters.find("q=");
    if (at == std::string_view::npos) {
        return 1;
    }
    const auto number = trimmed(parameters.substr(at + 2));
    double weight = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), weight);
    return ec == std::errc{} ? weight : 0;
}

// Rows follow the order of RefusalReason and, inside each row, the order of res::Language, because
// messageOf indexes by both enum values. A new reason needs its row at the same position as its
// enumerator.
constexpr Words messages[] = {
    // BlankTag
    {"The plant tag is blank.", "Das Pflanzenetikett ist leer.",
     "L’étiquette de la plante est vide.", "La etiqueta de la planta está vacía.",
     "رمز النبتة فارغ."},
    // LongTag
    {"A plant tag has at most 40 characters.", "Ein Pflanzenetikett hat höchstens 40 Zeichen.",
     "Une étiquette de plante compte au plus 40 caractères.",
     "Una etiqueta de planta tiene como máximo 40 caracteres.", "لا يزيد رمز النبتة على 40 حرفًا."},
    // ControlInTag
    {"The plant tag holds a character that cannot be printed.",
     "Das Pflanzenetikett enthält ein Zeichen, das sich nicht drucken lässt.",
     "L’étiquette de la plante contient un caractère non imprimable.",
     "La etiqueta de la planta contiene un carácter que no se puede imprimir.",
     "يحتوي رمز النبتة على حرف لا يمكن طباعته."},
    // BlankNickname
    {"The nickname is blank.", "Der Spitzname ist leer.", "Le surnom est vide.",
     "El apodo está vacío.", "اللقب فارغ."},
    // LongNickname
    {"A nickname has at most 60 characters.", "Ein Spitzname hat höchstens 60 Zeichen.",
     "Un surnom compte au plus 60 caractères.", "Un apodo tiene como máximo 60 caracteres.",
     "لا يزيد اللقب على 60 حرفًا."},
    // ControlInNickname
    {"The nickname holds a character that cannot be printed.",
     "Der Spitzname enthält ein Zeichen, das sich nicht drucken lässt.",
     "Le surnom contient un caractère non imprimable.",
     "El apodo contiene un carácter que no se puede imprimir.",
     "يحتوي اللقب على حرف لا يمكن طباعته."},
    // UnknownFamily
    {"The plant service does not know this plant family.",
     "Der Pflanzendienst kennt diese Pflanzenfamilie nicht.",
     "Le service des plantes ne connaît pas cette famille de plantes.",
     "El servicio de plantas no conoce esta familia de plantas.",
     "لا تعرف خدمة النباتات فصيلة النباتات هذه."},
    // TagTaken
    {"Another plant is already registered under this tag.",
     "Unter diesem Etikett ist bereits eine andere Pflanze registriert.",
     "Une autre plante est déjà enregistrée sous cette étiquette.",
     "Ya hay otra planta registrada con esta etiqueta.", "توجد نبتة أخرى مسجّلة بهذا الرمز من قبل."},
};

} // namespace

// English wins when no range names a known language. Because bestWeight starts at 0, a range
// weighted 0 never wins, so "de;q=0" still gives English. Only a strictly greater weight replaces
// the best, so ties keep the earlier range. For "de;q=0.5, fr", if res::languageOf knows both
// tags, German is kept at 0.5 and French then replaces it at 1.
res::Language languageAsked(std::string_view acceptLanguage) {
    auto best = res::Language::English;
    double bestWeight = 0;
    while (!acceptLanguage.empty()) {
        const auto comma = acceptLanguage.find(',');
        const auto range = acceptLanguage.substr(0, comma);
        // The last range has no comma after it, so the rest becomes empty and the loop ends.
        acceptLanguage =
            comma == std::string_view::npos ? std::string_view{} : acceptLanguage.substr(comma + 1);
        const auto semicolon = range.find(';');
        const auto tag = trimmed(range.substr(0, semicolon));
        const double weight =
            semicolon == std::string_view::npos ? 1 : weightOf(range.substr(semicolon + 1));
        // A tag that res::languageOf does not recognise is skipped whatever its weight.
        if (const auto language = res::languageOf(tag); language && weight > bestWeight) {
            best = *language;
            bestWeight = weight;
        }
    }
    return best;
}

std::string_view messageOf(RefusalReason reason, res::Language language) {
    return in(messages[static_cast<std::size_t>(reason)], language);
}

} // namespace service
