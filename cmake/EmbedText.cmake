# embed_text(<target> <file> <namespace> <symbol>)
# Compiles a text file into the target as `extern const std::string_view <namespace>::<symbol>`.
function(embed_text target file namespace symbol)
    get_filename_component(abs "${file}" ABSOLUTE)
    file(READ "${abs}" content)
    set(delim "embedded_text")
    string(FIND "${content}" ")${delim}\"" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "${file} contains the raw string delimiter")
    endif()
    set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
    file(CONFIGURE OUTPUT "${out}" CONTENT
"#include <string_view>
namespace @namespace@ {
extern const std::string_view @symbol@;
const std::string_view @symbol@ = R\"@delim@(@content@)@delim@\";
}
" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${abs}")
    target_sources(${target} PRIVATE "${out}")
endfunction()

# embed_files(<target> <namespace> <function> <file>...)
# Compiles text files into the target with `std::vector<std::pair<std::string_view,
# std::string_view>> <namespace>::<function>()`, which gives each file's name beside its text.
function(embed_files target namespace function)
    set(declarations "")
    set(entries "")
    set(index 0)
    foreach(file IN LISTS ARGN)
        get_filename_component(name "${file}" NAME)
        set(symbol "${function}${index}")
        embed_text(${target} "${file}" ${namespace} ${symbol})
        string(APPEND declarations "extern const std::string_view ${symbol};\n")
        string(APPEND entries "        {\"${name}\", ${symbol}},\n")
        math(EXPR index "${index} + 1")
    endforeach()
    set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${function}.cpp")
    file(CONFIGURE OUTPUT "${out}" CONTENT
"#include <string_view>
#include <utility>
#include <vector>
namespace @namespace@ {
@declarations@std::vector<std::pair<std::string_view, std::string_view>> @function@();
std::vector<std::pair<std::string_view, std::string_view>> @function@() {
    return {
@entries@    };
}
}
" @ONLY)
    target_sources(${target} PRIVATE "${out}")
endfunction()
