# Cross build for 64-bit Windows (g++-mingw-w64-x86-64-win32). The simulator
# loads only 32-bit modules (cmake/mingw-i686.cmake); this build exists so the
# Windows side of the panel host and of the gauges (LoadLibrary, resources,
# text-mode files, MoveFileEx) can be played under a 64-bit-only Wine, on
# machines that cannot run 32-bit programs. Its records have native 64-bit
# layouts, as in the 64-bit Linux build.
set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
