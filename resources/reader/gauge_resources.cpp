/*
 * Reads a gauge module file whole, finds its resource section through either the ELF section
 * header table or the WebAssembly section list, and splits that section into a map from resource
 * id to raw BMP bytes. ModuleResources::open drives the chain: read_whole_file, then elf_section
 * or wasm::custom_section, then parse_directory. The map it keeps is the only state, and ids, bmp
 * and image only look into it. decode_bmp turns one stored BMP into top-down RGBA when asked. Each
 * stage reports failure as an empty optional plus an optional error text, and the first failure
 * stops the chain.
 */
#include "gauge_resources.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "../resource_directory.h"
#include "wasm_module.h"

namespace gauge_resources {

namespace {

// Stores the text only when the caller passed somewhere to put it; a null pointer drops the text.
bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Bounds-checked little- or big-endian reads from a byte span.
class Reader {
public:
    Reader(std::span<const uint8_t> bytes, bool big_endian) : b_(bytes), big_(big_endian) {}
    // Tests that offset..offset+size lies inside the bytes by subtracting rather than adding, so a
    // huge offset or size cannot wrap the sum around.
    bool has(uint64_t offset, uint64_t size) const {
        return offset <= b_.size() && size <= b_.size() - offset;
    }
    // Builds the value most significant byte first: big-endian walks offsets upward and
    // little-endian walks downward. Bytes 01 02 read with size 2 give 0x0102 big-endian and 0x0201
    // little-endian.
    uint64_t get(uint64_t offset, int size) const {   // caller checked has()
        uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            const uint64_t byte = b_[offset + (big_ ? i : size - 1 - i)];
            v = (v << 8) | byte;
        }
        return v;
    }

private:
    std::span<const uint8_t> b_;
    bool big_;
};

// Unchecked little-endian reads for the BMP and directory formats; each caller first makes sure
// that at + 4 (or at + 2) bytes exist.
uint32_t le32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint16_t le16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Reads the file through stream iterators; bad() tells a real read error apart from the ordinary
// end of file that stops the iterator.
std::optional<std::vector<uint8_t>> read_whole_file(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(error, "cannot open " + path);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        fail(error, "cannot read " + path);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// ELF

std::optional<std::vector<uint8_t>> elf_section(std::span<const uint8_t> file,
                                                const std::string& section, std::string* error) {
    // The 16-byte identification block must be present before its class and byte-order bytes at 4
    // and 5 are read.
    if (file.size() < 16 || file[0] != 0x7f || file[1] != 'E' || file[2] != 'L' || file[3] != 'F') {
        fail(error, "not an ELF file");
        return std::nullopt;
    }
    const int elf_class = file[4];   // 1: 32-bit, 2: 64-bit
    const int data = file[5];        // 1: little-endian, 2: big-endian
    if ((elf_class != 1 && elf_class != 2) || (data != 1 && data != 2)) {
        fail(error, "unknown ELF class or byte order");
        return std::nullopt;
    }
    const bool wide = elf_class == 2;
    const Reader r(file, data == 2);
    // Sizes of the 64- and 32-bit ELF headers; every section-table field read next lies inside
    // them.
    const uint64_t header_size = wide ? 64 : 52;
    if (!r.has(0, header_size)) {
        fail(error, "ELF header cut short");
        return std::nullopt;
    }
    // Section table offset, entry size, entry count and name-table index, each taken from its
    // standard ELF header position for the class.
    const uint64_t shoff = wide ? r.get(0x28, 8) : r.get(0x20, 4);
    const uint64_t shentsize = r.get(wide ? 0x3a : 0x2e, 2);
    uint64_t shnum = r.get(wide ? 0x3c : 0x30, 2);
    uint64_t shstrndx = r.get(wide ? 0x3e : 0x32, 2);
    const uint64_t min_entry = wide ? 64 : 40;
    if (shoff == 0) {
        fail(error, "ELF file has no section headers");
        return std::nullopt;
    }
    // An entry must be at least as large as the fields header() reads (40 or 64 bytes), and entry
    // 0 must lie in the file, because header(0) may be read just below.
    if (shentsize < min_entry || !r.has(shoff, shentsize)) {
        fail(error, "ELF section headers lie outside the file");
        return std::nullopt;
    }
    // Section header fields: name, type, offset, size, link.
    struct Sh {
        uint64_t name, type, offset, size, link;
    };
    // Reads entry i. The count is bounded against the file before the loop, so every field read
    // there stays inside it.
    auto header = [&](uint64_t i) {
        const uint64_t at = shoff + i * shentsize;
        if (wide) return Sh{r.get(at, 4), r.get(at + 4, 4), r.get(at + 24, 8), r.get(at + 32, 8), r.get(at + 40, 4)};
        return Sh{r.get(at, 4), r.get(at + 4, 4), r.get(at + 16, 4), r.get(at + 20, 4), r.get(at + 24, 4)};
    };
    // Many sections: the true count and string-table index sit in header 0.
    if (shnum == 0) shnum = header(0).size;
    // ELF extended numbering: a count of 0 or a name index of 0xffff means the real value sits in
    // the size or link field of entry 0.
    if (shstrndx == 0xffff) shstrndx = header(0).link;
    // Dividing the bytes after shoff by the entry size bounds the count without overflow; for
    // example, 4000 bytes with 64-byte entries allow at most 62 entries.
    if (shnum == 0 || shnum > (file.size() - shoff) / shentsize) {
        fail(error, "ELF section headers lie outside the file");
        return std::nullopt;
    }
    if (shstrndx >= shnum) {
        fail(error, "ELF section name table missing");
        return std::nullopt;
    }
    const Sh names = header(shstrndx);
    if (!r.has(names.offset, names.size)) {
        fail(error, "ELF section name table lies outside the file");
        return std::nullopt;
    }
    // Sections of this type occupy no bytes in the file, so they cannot hold the resources.
    constexpr uint64_t SHT_NOBITS = 8;
    for (uint64_t i = 0; i < shnum; ++i) {
        const Sh sh = header(i);
        // A name offset past the name table skips that entry instead of failing.
        if (sh.name >= names.size) continue;
        const char* name = reinterpret_cast<const char*>(file.data() + names.offset + sh.name);
        const size_t room = static_cast<size_t>(names.size - sh.name);
        // Matches only a name of exactly the requested length with equal bytes. If that length
        // uses all the room left, no terminating NUL fits in the table, so the entry is passed
        // over.
        if (strnlen(name, room) != section.size() || std::memcmp(name, section.data(), section.size()) != 0 ||
            (section.size() == room))
            continue;
        if (sh.type == SHT_NOBITS || !r.has(sh.offset, sh.size)) {
            fail(error, "section " + section + " has no contents in the file");
            return std::nullopt;
        }
        // The first matching section wins, and its bytes are copied so the result does not depend
        // on the file buffer.
        return std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(sh.offset),
                                    file.begin() + static_cast<ptrdiff_t>(sh.offset + sh.size));
    }
    fail(error, "no section " + section);
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> read_elf_section(const std::string& path,
                                                     const std::string& section, std::string* error) {
    const auto bytes = read_whole_file(path, error);
    if (!bytes) return std::nullopt;
    return elf_section(*bytes, section, error);
}

// ---------------------------------------------------------------------------
// Resource directory

std::optional<std::map<int32_t, std::vector<uint8_t>>> parse_directory(std::span<const uint8_t> s,
                                                                       std::string* error) {
    // Blobs are read one after another, and ids from all of them share one map.
    std::map<int32_t, std::vector<uint8_t>> out;
    size_t at = 0;
    while (at < s.size()) {
        // The linker may pad between blobs to keep them aligned.
        if (s[at] == 0) {
            ++at;
            continue;
        }
        // A blob must hold a full header that starts with the magic; any other nonzero byte
        // between blobs counts as damage.
        if (s.size() - at < BLOB_HEADER_BYTES || std::memcmp(s.data() + at, BLOB_MAGIC, 4) != 0) {
            fail(error, "resource directory damaged");
            return std::nullopt;
        }
        const auto blob = s.subspan(at);
        // Header fields after the magic: format version, entry count, and the blob's total size in
        // bytes with the header included.
        const uint32_t version = le32(blob, 4), count = le32(blob, 8), total = le32(blob, 12);
        if (version != BLOB_VERSION) {
            fail(error, "resource directory of unknown version " + std::to_string(version));
            return std::nullopt;
        }
        // total must fit in the rest of the section and cover its own header, and count entries
        // must fit between the header and total, so every entry read below stays inside the blob.
        if (total > blob.size() || total < BLOB_HEADER_BYTES ||
            count > (total - BLOB_HEADER_BYTES) / BLOB_ENTRY_BYTES) {
            fail(error, "resource directory larger than its section");
            return std::nullopt;
        }
        for (uint32_t i = 0; i < count; ++i) {
            // Entries follow the header back to back. Their offsets count from the start of this
            // blob, not from the start of the section.
            const size_t e = BLOB_HEADER_BYTES + size_t(BLOB_ENTRY_BYTES) * i;
            const auto id = static_cast<int32_t>(le32(blob, e));
            const uint32_t offset = le32(blob, e + 4), size = le32(blob, e + 8);
            // The test is written as size > total - offset so the sum cannot overflow; a resource
            // may not reach past its own blob.
            if (offset > total || size > total - offset) {
                fail(error, "resource " + std::to_string(id) + " lies outside its directory");
                return std::nullopt;
            }
            // emplace keeps the first entry for an id and reports false on a repeat, which becomes
            // an error.
            if (!out.emplace(id, std::vector<uint8_t>(blob.begin() + offset, blob.begin() + offset + size))
                     .second) {
                fail(error, "resource id " + std::to_string(id) + " appears twice");
                return std::nullopt;
            }
        }
        // Jumps just past this blob, where padding or the next blob begins.
        at += total;
    }
    return out;
}

// ---------------------------------------------------------------------------
// BMP

uint32_t Image::argb(int x, int y) const {
    // For example, bytes R 0x12, G 0x34, B 0x56, A 0xFF give 0xFF123456.
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

std::optional<Image> decode_bmp(std::span<const uint8_t> f, bool black_transparent, std::string* error) {
    constexpr size_t FILE_HEADER = 14;
    constexpr int32_t MAX_SIDE = 16384;   // far beyond any gauge bitmap
    if (f.size() < FILE_HEADER + 40 || f[0] != 'B' || f[1] != 'M') {
        fail(error, "not a BMP file");
        return std::nullopt;
    }
    // Offset of the pixel array and size of the info header. A larger, later header is accepted,
    // because only its first 40 bytes are read and the palette starts after its full size.
    const uint32_t pixels_at = le32(f, 10);
    const uint32_t info_size = le32(f, 14);
    if (info_size < 40 || info_size > f.size() - FILE_HEADER) {
        fail(error, "BMP info header damaged");
        return std::nullopt;
    }
    const auto width = static_cast<int32_t>(le32(f, 18));
    const auto height = static_cast<int32_t>(le32(f, 22));
    const uint16_t bits = le16(f, 28);
    const uint32_t compression = le32(f, 30);
    uint32_t colours = le32(f, 46);
    if (bits != 8 || compression != 0) {
        fail(error, "BMP is not an uncompressed 8-bit palette image");
        return std::nullopt;
    }
    // A negative height marks top-down rows. The MAX_SIDE cap keeps width times rows times 4 far
    // inside size_t.
    if (width <= 0 || width > MAX_SIDE || height == 0 || height < -MAX_SIDE || height > MAX_SIDE) {
        fail(error, "BMP size out of range");
        return std::nullopt;
    }
    // A colour count of zero means the full 256 entries an 8-bit image can index.
    if (colours == 0) colours = 256;
    const size_t palette_at = FILE_HEADER + info_size;
    if (colours > 256 || palette_at + size_t(colours) * 4 > f.size()) {
        fail(error, "BMP palette damaged");
        return std::nullopt;
    }
    const bool bottom_up = height > 0;
    const size_t rows = static_cast<size_t>(bottom_up ? height : -static_cast<int64_t>(height));
    // Each source row is padded to a multiple of 4 bytes, so a width of 5 gives a stride of 8.
    const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t(3);
    // Every source row must fit in the file. The product cannot overflow, because both factors are
    // capped near MAX_SIDE.
    if (pixels_at > f.size() || stride * rows > f.size() - pixels_at) {
        fail(error, "BMP pixel data cut short");
        return std::nullopt;
    }
    Image img;
    img.width = width;
    img.height = static_cast<int>(rows);
    img.rgba.resize(static_cast<size_t>(width) * rows * 4);
    for (size_t y = 0; y < rows; ++y) {
        // Bottom-up files are mirrored: with 3 rows, output row 0 reads source row 2.
        const size_t src_row = bottom_up ? rows - 1 - y : y;
        const uint8_t* src = f.data() + pixels_at + src_row * stride;
        uint8_t* dst = img.rgba.data() + y * static_cast<size_t>(width) * 4;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t i = src[x];
            // An index past a short palette would point at bytes that are not palette entries, so
            // the whole image fails.
            if (i >= colours) {
                fail(error, "BMP pixel names a colour beyond its palette");
                return std::nullopt;
            }
            const uint8_t* pal = f.data() + palette_at + size_t(i) * 4;   // B, G, R, reserved
            dst[0] = pal[2];
            dst[1] = pal[1];
            dst[2] = pal[0];
            // Only the palette colour decides transparency, so every index whose entry is pure
            // black becomes transparent.
            dst[3] = (black_transparent && pal[0] == 0 && pal[1] == 0 && pal[2] == 0) ? 0 : 255;
            dst += 4;
        }
    }
    return img;
}

// ---------------------------------------------------------------------------
// Module files

std::optional<ModuleResources> ModuleResources::open(const std::string& path, std::string* error) {
    const auto file = read_whole_file(path, error);
    if (!file) return std::nullopt;
    // Any file without the WebAssembly magic goes to the ELF reader, which rejects non-ELF input
    // itself.
    const auto section = wasm::looks_like_wasm(*file) ? wasm::custom_section(*file, WASM_SECTION_NAME, error)
                                                      : elf_section(*file, SECTION_NAME, error);
    if (!section) return std::nullopt;
    auto dir = parse_directory(*section, error);
    if (!dir) return std::nullopt;
    ModuleResources m;
    m.bitmaps_ = std::move(*dir);
    return m;
}

// The map keeps its keys sorted, so the list comes out ascending.
std::vector<int32_t> ModuleResources::ids() const {
    std::vector<int32_t> out;
    for (const auto& [id, bytes] : bitmaps_) out.push_back(id);
    return out;
}

// The pointer refers into this object's map, not to a copy.
const std::vector<uint8_t>* ModuleResources::bmp(int32_t id) const {
    const auto it = bitmaps_.find(id);
    return it == bitmaps_.end() ? nullptr : &it->second;
}

// Decodes on every call; decoded images are not cached.
std::optional<Image> ModuleResources::image(int32_t id, bool black_transparent, std::string* error) const {
    const auto* bytes = bmp(id);
    if (!bytes) {
        fail(error, "no bitmap " + std::to_string(id));
        return std::nullopt;
    }
    return decode_bmp(*bytes, black_transparent, error);
}

}  // namespace gauge_resources
