# Cross build for 32-bit Windows with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-i686, binutils-mingw-w64-i686): the gauge files the simulator
# loads (Corvane.gau, Pelorin.gau, Pelorin2.gau) and a console panelhost.exe
# that plays the same scenario scripts.
#
# The bitmaps are drawn at build time by the artwork generator, which must run
# on the build machine; a cross build cannot run what it compiles, so it takes
# the generator of a native build of the same tree:
#
#   cmake -S . -B build -G Ninja && cmake --build build --target gauge_artwork
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
#         -DGAUGE_ARTWORK_TOOL=$PWD/build/bin/gauge_artwork \
#         -DCORVANE_GTEST_FROM_SOURCE=ON -DCORVANE_COCKPIT=OFF -DCORVANE_BENCHMARKS=OFF
#   cmake --build build-win32 --target Corvane Pelorin Pelorin2 panelhost
#
# Without GAUGE_ARTWORK_TOOL the modules are built without bitmaps (with a
# warning): useless to the simulator, so scripts always pass it.
#
# Every record of the host interface has its documented 32-bit layout here
# too (the static_asserts of host/gauge_host.h), and HOSTCALL is __stdcall.
set(CMAKE_SYSTEM_NAME Windows)
# cmake/mingw-x86_64.cmake reuses this file for a 64-bit build.
if(NOT DEFINED MINGW_TRIPLET)
  set(MINGW_TRIPLET i686-w64-mingw32)
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_AR ${MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: a .gau or .exe needs nothing beyond the system DLLs
# (KERNEL32, msvcrt), so copying the file is the whole installation.
set(MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${MINGW_STATIC_RUNTIME}")
# A gauge module exports its two records and nothing of the runtime it carries.
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${MINGW_STATIC_RUNTIME} -Wl,--exclude-all-symbols")
