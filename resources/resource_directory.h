// Layout of the resource directory that a Linux gauge module carries in its
// ELF section ".gauge_resources", and a WebAssembly gauge module in its custom
// section "gauge_resources", as the simulator's modules carry their bitmaps as
// Windows resources.
//
// The section holds one or more blobs, each 4-byte aligned; every number is a
// little-endian 32-bit word:
//
//   offset  0  magic "GRES"
//           4  format version (1)
//           8  number of entries n
//          12  size of the whole blob in bytes (a multiple of 4)
//          16  n entries of 16 bytes: resource id, offset of the data from the
//              start of the blob, size of the data in bytes, reserved (0)
//   then the data of each entry (a complete BMP file), each 4-byte aligned.
#pragma once

#include <cstdint>

namespace gauge_resources {

inline constexpr char SECTION_NAME[] = ".gauge_resources";
inline constexpr char WASM_SECTION_NAME[] = "gauge_resources";
inline constexpr char BLOB_MAGIC[4] = {'G', 'R', 'E', 'S'};
inline constexpr uint32_t BLOB_VERSION = 1;
inline constexpr uint32_t BLOB_HEADER_BYTES = 16;
inline constexpr uint32_t BLOB_ENTRY_BYTES = 16;

}  // namespace gauge_resources
