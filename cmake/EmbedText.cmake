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
