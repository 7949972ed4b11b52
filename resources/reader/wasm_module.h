// Reading WebAssembly module files: the parts of an emscripten side module
// (a gauge module of the web build, NAME.wasm) that the panel host and the
// build's tools need without loading it.
//
// Accepted format: the WebAssembly binary format, version 1. The file starts
// with "\0asm" and the version 01 00 00 00; then come sections, each an id
// byte, its size as unsigned LEB128 and that many bytes. Read here:
//   custom (id 0)   a name (LEB128 length, UTF-8 bytes) and its payload;
//                   "dylink.0", emscripten's dynamic-linking information, is
//                   a run of subsections (type byte, LEB128 size, bytes), of
//                   which type 1 gives the module's memory size, memory
//                   alignment (log2), table size and table alignment (log2)
//   import (id 2)   module name, field name, kind byte and the kind's
//                   description (function: type index; table: element type
//                   and limits; memory: limits; global: value type and
//                   mutability); limits are a flag byte, a minimum and, with
//                   flag bit 0, a maximum
//   global (id 6)   value type, mutability, initial value; only the constant
//                   form `i32.const N end` is understood (the form in which a
//                   side module exports the address of a data symbol, relative
//                   to the module's memory base)
//   export (id 7)   name, kind byte, index
// Other sections are skipped by their size. Every number is bounded: LEB128
// values of at most 32 bits (5 bytes), names and counts within the bytes their
// section has, sections within the file. A file that breaks any of this is
// refused with an error text, never read past its end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gauge_resources::wasm {

inline constexpr char DYLINK_SECTION[] = "dylink.0";

enum ExternalKind : uint8_t { FUNCTION = 0, TABLE = 1, MEMORY = 2, GLOBAL = 3 };

// True when the bytes start like a WebAssembly module of any version.
bool looks_like_wasm(std::span<const uint8_t> file);

struct Section {
    uint8_t id = 0;
    std::string name;                   // custom sections only
    std::span<const uint8_t> payload;   // after the name for custom sections
};

// Every section in file order; the spans point into `file`.
std::optional<std::vector<Section>> sections(std::span<const uint8_t> file, std::string* error = nullptr);

// The payloads of every custom section of that name, back to back; nothing
// (error set) when the module has none.
std::optional<std::vector<uint8_t>> custom_section(std::span<const uint8_t> file, const std::string& name,
                                                   std::string* error = nullptr);

struct Import {
    std::string module;
    std::string name;
    ExternalKind kind = FUNCTION;
};
std::optional<std::vector<Import>> imports(std::span<const uint8_t> file, std::string* error = nullptr);

// Memory and table a side module asks of the loader ("dylink.0", type 1).
struct DylinkMemory {
    uint32_t memory_size = 0;   // bytes of static data and zeroed data
    uint32_t memory_align = 0;  // log2 of the alignment
    uint32_t table_size = 0;    // function table slots
    uint32_t table_align = 0;
};
std::optional<DylinkMemory> dylink_memory(std::span<const uint8_t> file, std::string* error = nullptr);

struct Export {
    std::string name;
    ExternalKind kind = FUNCTION;
    uint32_t index = 0;   // in the index space of its kind (imports first)
};
std::optional<std::vector<Export>> exports(std::span<const uint8_t> file, std::string* error = nullptr);

// Exported data symbols: the export name and the constant its global holds,
// which a side module defines as the symbol's offset from its memory base. In
// export order; exports that are not constant i32 globals are left out.
struct DataExport {
    std::string name;
    uint32_t offset = 0;
};
std::optional<std::vector<DataExport>> data_exports(std::span<const uint8_t> file, std::string* error = nullptr);

// The module with one more custom section at its end (custom sections may
// stand anywhere; loaders skip those they do not know).
std::vector<uint8_t> with_custom_section(std::span<const uint8_t> file, const std::string& name,
                                         std::span<const uint8_t> payload);

}  // namespace gauge_resources::wasm
