# add_gauge_module(NAME SOURCES... [DEFINITIONS defs...] [LINK libs...])
#
# A gauge module is a shared object loaded by the panel host (or the simulator)
# through its two exported records, `Linkage` and `ImportTable`. It is named
# exactly NAME.so (no "lib" prefix), NAME.gau on Windows as the simulator
# expects, and exports nothing else: every other symbol has hidden visibility.
function(add_gauge_module name)
  cmake_parse_arguments(GM "" "" "SOURCES;DEFINITIONS;LINK" ${ARGN})
  add_library(${name} MODULE ${GM_SOURCES})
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
  elseif(NOT CORVANE_FUZZ)
    # No undefined symbols: a module must not rely on anything but libc/libm.
    # (A fuzz build's modules use the sanitizer and coverage runtime of the
    # fuzz target that loads them.)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
