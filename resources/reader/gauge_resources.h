// Reading the bitmaps that a gauge module file carries.
//
// A Linux gauge module (Corvane.so, Pelorin.so, ...) holds its bitmaps in
// the ELF section ".gauge_resources", a WebAssembly one (Corvane.wasm, ...) in
// its custom section "gauge_resources" (layout in resource_directory.h). This
// library opens a module file without loading it, finds that section through
// the ELF section headers (32- and 64-bit, either byte order) or the
// WebAssembly sections (wasm_module.h), and hands out each bitmap by resource
// id, raw or decoded to RGBA.
//
// All input is treated as untrusted: every offset and size read from the file
// is checked against the bytes actually there, and failures come back as an
// error text, never as a crash.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gauge_resources {

// Decoded bitmap: rows top-down, 4 bytes per pixel (R, G, B, A).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // Pixel at (x, y) as 0xAARRGGBB; (x, y) must lie inside the image.
    uint32_t argb(int x, int y) const;
};

// Decodes an uncompressed 8-bit palette BMP file (BITMAPINFOHEADER or a later
// header, rows bottom-up or top-down). With `black_transparent`, pixels whose
// palette colour is pure black (0, 0, 0) get alpha 0, all others 255: the
// panel system's rule for every bitmap drawn over another.
std::optional<Image> decode_bmp(std::span<const uint8_t> file, bool black_transparent,
                                std::string* error = nullptr);

// Contents of the named section of an ELF file, or nothing (error set) when
// the file is not ELF, is damaged, or has no such section.
std::optional<std::vector<uint8_t>> read_elf_section(const std::string& path,
                                                     const std::string& section,
                                                     std::string* error = nullptr);
std::optional<std::vector<uint8_t>> elf_section(std::span<const uint8_t> file,
                                                const std::string& section,
                                                std::string* error = nullptr);

// Parses resource directory blobs (one or more, back to back) into
// id -> BMP bytes. A later duplicate id is an error.
std::optional<std::map<int32_t, std::vector<uint8_t>>> parse_directory(
    std::span<const uint8_t> section, std::string* error = nullptr);

// The bitmaps of one module file.
class ModuleResources {
public:
    // An ELF or a WebAssembly module file, told apart by its first bytes.
    static std::optional<ModuleResources> open(const std::string& module_path,
                                               std::string* error = nullptr);

    std::vector<int32_t> ids() const;   // ascending
    bool contains(int32_t id) const { return bitmaps_.count(id) != 0; }
    // The BMP file of the id, or nullptr.
    const std::vector<uint8_t>* bmp(int32_t id) const;
    std::optional<Image> image(int32_t id, bool black_transparent,
                               std::string* error = nullptr) const;

private:
    std::map<int32_t, std::vector<uint8_t>> bitmaps_;
};

}  // namespace gauge_resources
