# Turns resources.json and its translations into a header of compile-time constants.
# Inputs: IN (resources.json: the English texts and the settings), SETTINGS (names of IN that are
# the same in every language), LANGUAGE_FILES (the other languages' texts, in the order of
# res::Language after English), OUT (header), SERVICE_BASE_ADDRESS (overrides the json value).
# A text missing from a language is English there; the resources test names every such gap.
file(READ "${IN}" json)
file(READ "${SETTINGS}" settings_json)
set(settings "")
string(JSON settings_count LENGTH "${settings_json}")
math(EXPR settings_last "${settings_count} - 1")
foreach(i RANGE ${settings_last})
    string(JSON setting GET "${settings_json}" ${i})
    list(APPEND settings "${setting}")
endforeach()
# Texts may hold semicolons, so each language's json is a variable of its own, not a list item.
set(languages "")
set(language_index 0)
foreach(file IN LISTS LANGUAGE_FILES)
    file(READ "${file}" language_${language_index})
    list(APPEND languages language_${language_index})
    math(EXPR language_index "${language_index} + 1")
endforeach()

# `out` gets the raw string literal of a text.
function(literal out text)
    set(${out} "R\"res(${text})res\"" PARENT_SCOPE)
endfunction()

string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
set(body "")
set(named "")
set(named_count 0)
foreach(i RANGE ${last})
    string(JSON name MEMBER "${json}" ${i})
    string(JSON type TYPE "${json}" "${name}")
    list(FIND settings "${name}" setting_at)
    if(type STREQUAL "NUMBER" AND NOT setting_at EQUAL -1)
        string(JSON value GET "${json}" "${name}")
        string(APPEND body "inline constexpr int ${name} = ${value};\n")
    elseif(type STREQUAL "STRING" AND NOT setting_at EQUAL -1)
        string(JSON value GET "${json}" "${name}")
        if(name STREQUAL "ServiceBaseAddress" AND NOT "${SERVICE_BASE_ADDRESS}" STREQUAL "")
            set(value "${SERVICE_BASE_ADDRESS}")
        endif()
        literal(value "${value}")
        string(APPEND body "inline constexpr std::string_view ${name} = ${value};\n")
    elseif(type STREQUAL "ARRAY" AND NOT setting_at EQUAL -1)
        string(JSON n LENGTH "${json}" "${name}")
        math(EXPR lastItem "${n} - 1")
        set(items "")
        foreach(j RANGE ${lastItem})
            string(JSON item GET "${json}" "${name}" ${j})
            literal(item "${item}")
            string(APPEND items "    ${item},\n")
        endforeach()
        string(APPEND body "inline constexpr std::array<std::string_view, ${n}> ${name}{\n${items}};\n")
    elseif(type STREQUAL "STRING")
        string(JSON english GET "${json}" "${name}")
        literal(value "${english}")
        set(texts "${value}")
        foreach(language IN LISTS languages)
            string(JSON text ERROR_VARIABLE missing GET "${${language}}" "${name}")
            if(missing)
                set(text "${english}")
            endif()
            literal(value "${text}")
            string(APPEND texts ",\n    ${value}")
        endforeach()
        string(APPEND body "inline constexpr Text ${name}{{\n    ${texts}}};\n")
        string(APPEND named "    NamedText{\"${name}\", &${name}},\n")
        math(EXPR named_count "${named_count} + 1")
    elseif(type STREQUAL "ARRAY")
        string(JSON n LENGTH "${json}" "${name}")
        math(EXPR lastItem "${n} - 1")
        set(lists "")
        foreach(language IN ITEMS json ${languages})
            string(JSON translated_type ERROR_VARIABLE missing TYPE "${${language}}" "${name}")
            set(source "${${language}}")
            if(missing OR NOT translated_type STREQUAL "ARRAY")
                set(source "${json}")
            else()
                string(JSON translated_n LENGTH "${${language}}" "${name}")
                if(NOT translated_n EQUAL n)
                    set(source "${json}")
                endif()
            endif()
            set(items "")
            foreach(j RANGE ${lastItem})
                string(JSON item GET "${source}" "${name}" ${j})
                literal(item "${item}")
                string(APPEND items "${item}, ")
            endforeach()
            string(APPEND lists "    TextList<${n}>::Items{${items}},\n")
        endforeach()
        string(APPEND body "inline constexpr TextList<${n}> ${name}{{\n${lists}}};\n")
    else()
        message(FATAL_ERROR "resource ${name} must be a text, a number or a list of texts")
    endif()
endforeach()

set(header "// Generated from resources/resources.json and its translations; do not edit.
#pragma once
#include \"resources/Text.hpp\"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace res {
${body}
struct NamedText {
    std::string_view name;
    const Text* text;
};
// Every text by its name, for markup that names its texts.
inline constexpr std::array<NamedText, ${named_count}> NamedTexts{
${named}};

// The text of that name in the device's language; none for a name that is no text.
inline std::optional<std::string_view> textNamed(std::string_view name) {
    const auto found = std::find_if(NamedTexts.begin(), NamedTexts.end(),
                                    [&](const NamedText& each) { return each.name == name; });
    if (found == NamedTexts.end()) {
        return std::nullopt;
    }
    return std::string_view(*found->text);
}
} // namespace res
")
if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
else()
    set(old "")
endif()
if(NOT old STREQUAL header)
    file(WRITE "${OUT}" "${header}")
endif()
