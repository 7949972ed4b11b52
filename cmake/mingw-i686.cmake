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
set(MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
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

# Floating point in SSE2 registers, as in every other build (see
# cmake/linux-x86.cmake): computed as doubles, every figure is the same
# whatever precision the x87 unit of the loading process is set to. The gauge
# files therefore need a processor with SSE2 (every one since 2003).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Static runtime: a .gau or .exe needs nothing beyond the system DLLs
# (KERNEL32, msvcrt), so copying the file is the whole installation.
#
# CRT_fp8.o makes the runtime's _fpreset the system's (msvcrt), which sets the
# x87 unit to Windows' defaults: 53-bit precision, round to nearest, all
# exceptions masked. MinGW's own (CRT_fp10.o, the default) sets 64-bit
# extended precision instead, and the runtime calls it when a program starts
# and, in a DLL, whenever the loading process starts a thread. So
# panelhost.exe runs its gauges at the precision the simulator does, and a
# gauge file leaves the simulator's threads at the precision they start with.
set(MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++ ${CMAKE_FIND_ROOT_PATH}/lib/CRT_fp8.o")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${MINGW_STATIC_RUNTIME}")
# A gauge module exports its two records and nothing of the runtime it carries.
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${MINGW_STATIC_RUNTIME} -Wl,--exclude-all-symbols")
