# add_gauge_module(NAME SOURCES... [DEFINITIONS defs...] [LINK libs...])
#
# A gauge module is a shared object loaded by the panel host (or the simulator)
# through its two exported records, `Linkage` and `ImportTable`. It is named
# exactly NAME.so (no "lib" prefix), NAME.gau on Windows as the simulator
# expects, and exports nothing else: every other symbol has hidden visibility.
#
# In the web build (emscripten) it is a WebAssembly side module, NAME.wasm:
# emscripten's CMake platform has no shared libraries (a MODULE library would
# be built static), so it is linked like a program with -sSIDE_MODULE=1. It
# takes libc from the main module that opens it (cmake/web.cmake).
function(add_gauge_module name)
  cmake_parse_arguments(GM "" "" "SOURCES;DEFINITIONS;LINK" ${ARGN})
  if(EMSCRIPTEN)
    add_executable(${name} ${GM_SOURCES})
    set_target_properties(${name} PROPERTIES
      SUFFIX ".wasm"
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
    # -Bsymbolic: the module reaches its own exported records (Linkage,
    # ImportTable) directly. Without it they go through emscripten's global
    # offset table, which has one entry per name for the whole process: a
    # second module would read and write the first one's records.
    target_link_options(${name} PRIVATE -sSIDE_MODULE=1 -Wl,-Bsymbolic)
    set_property(GLOBAL APPEND PROPERTY CORVANE_SIDE_MODULES ${name})
    # Its bitmaps: the packed directories named by the target's property
    # GAUGE_RESOURCE_BLOBS (set by resources/), appended after the link.
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${GAUGE_WASM_TOOL} add-section $<TARGET_FILE:${name}> gauge_resources
              $<TARGET_PROPERTY:${name},GAUGE_RESOURCE_BLOBS>
      COMMAND_EXPAND_LISTS
      VERBATIM)
  else()
    add_library(${name} MODULE ${GM_SOURCES})
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${name} PRIVATE ${GM_DEFINITIONS})
  target_link_libraries(${name} PRIVATE gauge_host ${GM_LINK})
  if(WIN32)
    set_target_properties(${name} PROPERTIES SUFFIX ".gau")
    # No link time in the file header (the loader does not use it): the same
    # sources link to the same bytes, so the files a release packs are byte
    # for byte those the Windows stage ran, however often either links them.
    target_link_options(${name} PRIVATE -Wl,--no-insert-timestamp)
  elseif(NOT CORVANE_FUZZ AND NOT EMSCRIPTEN)
    # No undefined symbols: a module must not rely on anything but libc/libm.
    # (A fuzz build's modules use the sanitizer and coverage runtime of the
    # fuzz target that loads them.)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
