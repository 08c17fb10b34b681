# The third-party libraries of the browser build: static libraries that scripts/web built for
# Emscripten into one prefix (VEXBOLT_WEB_PREFIX), wrapped in targets of the names the desktop
# build gets from pkg-config, so the rest of the build links them the same way.
if(NOT VEXBOLT_WEB_PREFIX)
    message(FATAL_ERROR "The browser build needs -DVEXBOLT_WEB_PREFIX=<the libraries' prefix> (scripts/web sets it)")
endif()
set(_prefix "${VEXBOLT_WEB_PREFIX}")

# vexbolt_web_library(TARGET LIBRARIES... [INCLUDE dir...])
function(vexbolt_web_library target)
    cmake_parse_arguments(ARG "" "" "INCLUDE" ${ARGN})
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set(_files)
    foreach(_name IN LISTS ARG_UNPARSED_ARGUMENTS)
        set(_file "${_prefix}/lib/lib${_name}.a")
        if(NOT EXISTS "${_file}")
            message(FATAL_ERROR "browser build: ${_file} is missing; run scripts/web")
        endif()
        list(APPEND _files "${_file}")
    endforeach()
    set_target_properties(${target} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${_prefix}/include;${ARG_INCLUDE}"
        INTERFACE_LINK_LIBRARIES "${_files}")
endfunction()

# Header-only, copied into the prefix as they are.
add_library(rapidjson INTERFACE IMPORTED GLOBAL)
set_target_properties(rapidjson PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_prefix}/include")
find_package(Threads REQUIRED)
# emcc puts its own old SDL 1 headers on the path: the SDL2 folder comes first.
vexbolt_web_library(PkgConfig::SDL2 SDL2_mixer SDL2_ttf SDL2_image SDL2 freetype png16 z INCLUDE "${_prefix}/include/SDL2")
vexbolt_web_library(PkgConfig::PNG png16 z)
vexbolt_web_library(PkgConfig::LIBZIP zip z)
vexbolt_web_library(PkgConfig::PUGIXML pugixml)
vexbolt_web_library(PkgConfig::ZLIB z)
# No curl in a browser: the engine's HTTP client there is the browser's fetch.
add_library(PkgConfig::CURL INTERFACE IMPORTED GLOBAL)
set(MBEDCRYPTO_LIB "${_prefix}/lib/libmbedcrypto.a")

# Every byte of the program crosses the network on a player's first visit, but -Oz, the smallest,
# leaves the start 40% slower than -O2 (measured with tests/web/budget.mjs); -O2 is 8% larger
# than -Oz and starts about as fast as -O3 did.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
add_link_options($<$<CONFIG:Release>:-O2>)

# C++ exceptions abort in the browser unless compiled and linked in.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/web/compat/compat.h")
