# 32-bit x86 build on an x86-64 Debian machine (needs g++-multilib):
#
#   cmake -S . -B build-x86 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/linux-x86.cmake \
#         -DCORVANE_GTEST_FROM_SOURCE=ON -DCORVANE_COCKPIT=OFF -DCORVANE_BENCHMARKS=OFF
#
# Every record of the host interface then has its documented 32-bit layout
# (checked by the static_asserts in host/gauge_host.h), and the gauges, the
# panel host and the tests run natively as 32-bit programs. Libraries that
# exist only as 64-bit packages (FreeType, zlib, ...) are not found or fail
# their link checks; the parts that need them are left out of such a build.
# Floating point in SSE2 registers, as on every 64-bit build: the x87 unit
# would keep intermediate results in 80 bits (Linux leaves it at extended
# precision), so 16384 / 163.84 could truncate to 99 instead of 100. Computed
# as doubles, every figure matches the 64-bit build and the 53-bit precision
# the x87 unit runs at under Windows.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# Look for libraries in the 32-bit folders only: Debian's multiarch folder
# /usr/lib/i386-linux-gnu and the multilib folder /usr/lib32 (lib32z1-dev).
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set_property(GLOBAL PROPERTY FIND_LIBRARY_USE_LIB64_PATHS OFF)
list(APPEND CMAKE_LIBRARY_PATH /usr/lib32)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
