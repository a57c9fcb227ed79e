# The compiler and linker settings of the project's own targets: warnings, sanitizers, the fuzzers'
# instrumentation and what clang needs for Boost's coroutines. They are carried by one interface
# target, linked into each of our targets by link_project_settings(); nothing is set for a whole
# directory, so no package's code or imported target gets them.
add_library(project_settings INTERFACE)
target_compile_options(project_settings INTERFACE -Wall -Wextra -Wpedantic)
if(WARNINGS_AS_ERRORS)
    target_compile_options(project_settings INTERFACE -Werror)
endif()
# A library is loaded at exec only when the program uses it (Debian's compiler does so already,
# except with sanitizers): each one loaded costs the launch its mapping and relocation.
if(NOT APPLE)
    target_link_options(project_settings INTERFACE LINKER:--as-needed)
endif()
if(ENABLE_SANITIZERS)
    target_compile_options(project_settings INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(project_settings INTERFACE -fsanitize=address,undefined)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Boost 1.74 looks for clang's coroutines only beside libc++; libstdc++'s <coroutine> serves.
    target_compile_definitions(project_settings INTERFACE BOOST_ASIO_HAS_CO_AWAIT=1)
endif()
if(BUILD_FUZZERS)
    # The fuzz targets and the code they reach are built with AddressSanitizer and
    # UndefinedBehaviorSanitizer; only the fuzz targets link the fuzzer's driver. Such a build may
    # also build the tests, which then run under the same sanitizers. The function-type check is
    # left out: clang 14 cannot assemble it beside coverage in a coroutine.
    target_compile_options(project_settings INTERFACE
        -fsanitize=address,undefined -fno-sanitize=function
        -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(project_settings INTERFACE -fsanitize=address,undefined)
endif()
# The fuzzer's coverage, for the code the fuzz targets reach: the libraries and the targets
# themselves, not the tests or benchmarks, which would only pay for it.
add_library(fuzz_coverage INTERFACE)
if(BUILD_FUZZERS)
    target_compile_options(fuzz_coverage INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(ENABLE_THREAD_SANITIZER)
    target_compile_options(project_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(project_settings INTERFACE -fsanitize=thread)
    # ThreadSanitizer cannot follow memory fences. Asio fences around a handler it runs; every
    # hand-over between our threads goes through its scheduler's mutex (and our own), which the
    # sanitizer does follow, so the fences can go in this build.
    target_compile_definitions(project_settings INTERFACE BOOST_ASIO_DISABLE_FENCED_BLOCK)
endif()

# link_project_settings(<dir>): links the settings into every target that compiles or links,
# defined in <dir> or below it. Called once, after every folder was added, so that no target
# can be left without them.
function(link_project_settings dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            target_link_libraries(${target} PRIVATE project_settings)
            get_target_property(source_dir ${target} SOURCE_DIR)
            file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${source_dir})
            if(NOT folder MATCHES "^(tests|bench)(/|$)" OR folder MATCHES "^tests/fuzz")
                target_link_libraries(${target} PRIVATE fuzz_coverage)
            endif()
        endif()
    endforeach()
    get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(folder IN LISTS folders)
        link_project_settings(${folder})
    endforeach()
endfunction()
