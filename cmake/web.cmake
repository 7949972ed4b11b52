# The web build: the gauges and the panel host in WebAssembly, with Debian's
# emscripten (scripts/web.sh installs it and does all of this):
#
#   emcmake cmake -S . -B build-web -G Ninja -DBUILD_TESTING=OFF \
#         -DCORVANE_COCKPIT=OFF -DCORVANE_BENCHMARKS=OFF \
#         -DGAUGE_ARTWORK_TOOL=$PWD/build/bin/gauge_artwork \
#         -DGAUGE_EMBED_TOOL=$PWD/build/bin/gauge_embed \
#         -DGAUGE_WASM_TOOL=$PWD/build/bin/gauge_wasm \
#         -DCORVANE_WEB_LIBS=DIR
#
# Each gauge module is a side module, build-web/gauges/NAME.wasm
# (add_gauge_module), carrying its bitmaps in the custom section
# "gauge_resources" (resources/CMakeLists.txt). Everything else is compiled
# into static libraries to be linked into a main module, a program that opens
# the side modules with dlopen: corvane_main_module() below makes one.
#
# Like the cross builds, this one runs build-time programs of a native build
# (the artwork generator, the embedding tool and gauge_wasm). The third-party
# libraries emscripten's own cache lacks (pugixml, zlib, libpng,
# nlohmann-json) are built from Debian's source packages into CORVANE_WEB_LIBS
# by scripts/web.sh and found there, never in the build machine's /usr.
#
# wasm32 has 32-bit pointers: the record layouts of host/gauge_host.h are
# checked here as on the 32-bit builds.

# The panel host reports faults as exceptions (HostError, the scenario
# runner's). Code that throws nothing, the gauges among it, costs nothing
# more for it. Main modules need position-independent code like side modules.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# A main module exports every symbol of default visibility (to whatever side
# module might want it), each with a JavaScript wrapper: hidden by default,
# the host's C++ stays inside, and the main module exports only what the
# gauges import and the entry points its page or Worker calls (marked
# EMSCRIPTEN_KEEPALIVE).
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

set(CORVANE_WEB_LIBS "" CACHE PATH "Prefix of the third-party libraries built for the web build (scripts/web.sh)")
if(CORVANE_WEB_LIBS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${CORVANE_WEB_LIBS})
endif()

set(GAUGE_WASM_TOOL "" CACHE FILEPATH "gauge_wasm of a native build (resources/generator/wasm_tool.cpp)")
if(NOT GAUGE_WASM_TOOL)
  message(FATAL_ERROR "The web build needs GAUGE_WASM_TOOL, the gauge_wasm program of a native build")
endif()

# corvane_main_module(TARGET [EXPORTS _symbol...])
#
# Makes the program TARGET a main module (-sMAIN_MODULE=2) that can open
# every gauge module of this build. A MAIN_MODULE=2 program exports only what
# it is told to, so its export list (-sEXPORTED_FUNCTIONS=@FILE) is made at
# build time from the side modules' import sections (gauge_wasm exports), once
# they are linked: exactly the libc functions and data the gauges use, plus
# the EXPORTS given (C names with their leading underscore, as emscripten
# spells them: _main, or the functions a page or Worker calls). The side
# modules are not named on the link line: emscripten would then load them at
# start-up, as needed libraries. The list is taken at the end of the
# configuration, when every side module is known.
function(corvane_main_module target)
  cmake_parse_arguments(MM "" "" "EXPORTS" ${ARGN})
  target_link_options(${target} PRIVATE -sMAIN_MODULE=2 -sALLOW_MEMORY_GROWTH=1)
  set_property(TARGET ${target} PROPERTY CORVANE_MAIN_MODULE_EXPORTS ${MM_EXPORTS})
  get_property(main_modules GLOBAL PROPERTY CORVANE_MAIN_MODULES)
  if(NOT main_modules)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _corvane_main_module_exports)
  endif()
  set_property(GLOBAL APPEND PROPERTY CORVANE_MAIN_MODULES ${target})
endfunction()

function(_corvane_main_module_exports)
  get_property(side_modules GLOBAL PROPERTY CORVANE_SIDE_MODULES)
  get_property(main_modules GLOBAL PROPERTY CORVANE_MAIN_MODULES)
  set(files "")
  foreach(module ${side_modules})
    list(APPEND files $<TARGET_FILE:${module}>)
  endforeach()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/exports)
  foreach(target ${main_modules})
    set(list_file ${CMAKE_BINARY_DIR}/exports/${target}.txt)
    get_property(exports TARGET ${target} PROPERTY CORVANE_MAIN_MODULE_EXPORTS)
    set(also "")
    foreach(symbol ${exports})
      list(APPEND also --also ${symbol})
    endforeach()
    add_custom_command(
      OUTPUT ${list_file}
      COMMAND ${GAUGE_WASM_TOOL} exports ${list_file} ${also} ${files}
      DEPENDS ${side_modules} ${GAUGE_WASM_TOOL}
      COMMENT "Listing what ${target} exports to the gauge modules"
      VERBATIM)
    add_custom_target(${target}_exports DEPENDS ${list_file})
    add_dependencies(${target} ${target}_exports)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list_file})
    target_link_options(${target} PRIVATE "-sEXPORTED_FUNCTIONS=@${list_file}")
  endforeach()
endfunction()
