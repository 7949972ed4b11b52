/*
 * Parses the WebAssembly binary format far enough to list its sections, pull custom sections out
 * by name, read the import, export, global and dynamic-linking information, and append a new
 * custom section to a module. Every reader goes through sections(), which walks the section list
 * once and returns spans into the caller's bytes, so those bytes must outlive the results. Within
 * a section, a Cursor does all the bounded reads and stays failed after the first bad one, so each
 * parser reads a group of fields and checks ok() once. data_exports combines the imports, the
 * global section and the exports to map exported names to constant i32 values.
 */
#include "wasm_module.h"

#include <cstring>

namespace gauge_resources::wasm {

namespace {

// A module opens with this 4-byte magic and the 4-byte version 1, 8 bytes in all, before its first
// section.
constexpr uint8_t MAGIC[4] = {0x00, 'a', 's', 'm'};
constexpr uint8_t VERSION_1[4] = {0x01, 0x00, 0x00, 0x00};
constexpr size_t HEADER_BYTES = 8;

enum SectionId : uint8_t { CUSTOM = 0, IMPORT = 2, GLOBAL_SECTION = 6, EXPORT = 7 };
constexpr uint8_t DYLINK_MEM_INFO = 1;     // subsection type of "dylink.0"
// Opcodes of the constant forms a global's initial value may take.
constexpr uint8_t OP_I32_CONST = 0x41, OP_I64_CONST = 0x42, OP_F32_CONST = 0x43, OP_F64_CONST = 0x44,
                  OP_GLOBAL_GET = 0x23, OP_REF_NULL = 0xD0, OP_REF_FUNC = 0xD2, OP_END = 0x0B;
// Value-type byte of i32; only globals of this type yield a constant.
constexpr uint8_t TYPE_I32 = 0x7F;

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// A bounded cursor over one stretch of the file. A read that would pass the
// end, or a LEB128 number wider than 32 bits, leaves the cursor failed; every
// later read then fails too, so a caller checks once after a group of reads.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : b_(bytes) {}

    bool ok() const { return ok_; }
    // Marks the rest unreadable (a count or form the bytes cannot hold).
    void spoil() { bad(); }
    // True once every byte has been consumed; a failed cursor can still be short of the end.
    bool at_end() const { return at_ == b_.size(); }
    size_t left() const { return b_.size() - at_; }

    // Returns 0 on failure, so callers can tell that from a real 0 only through ok().
    uint8_t byte() {
        if (!ok_ || at_ >= b_.size()) return bad();
        return b_[at_++];
    }
    // Unsigned LEB128, 7 bits per byte, lowest group first, with the high bit set while more bytes
    // follow. For example, E5 8E 26 gives 0x65 + 0x0E*128 + 0x26*16384 = 624485. A fifth byte that
    // still has its continuation bit set runs the loop out and fails.
    uint32_t u32() {
        uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const uint8_t b = byte();
            if (!ok_) return 0;
            // The fifth byte may carry only the top 4 bits of 32.
            if (shift == 28 && (b & 0x70) != 0) return bad();
            v |= uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        return bad();
    }
    // Signed LEB128 into 32 bits. When the number ends before the fifth byte, bit 6 of the last
    // byte is the sign and is copied into every higher bit, so the single byte 0x7F gives -1.
    int32_t s32() {
        uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const uint8_t b = byte();
            if (!ok_) return 0;
            // The fifth byte holds bits 28 to 31, with bit 3 as the sign. Bits 4 to 6 must match
            // the sign and no byte may follow, so 0x78 is a valid last byte and 0x18 is not.
            if (shift == 28) {
                // The last possible byte: its unused top bits repeat the sign bit.
                const bool negative = b & 0x08;
                if ((b & 0x80) || (b & 0x70) != (negative ? 0x70 : 0)) return bad();
            }
            v |= uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                if (shift < 28 && (b & 0x40)) v |= ~uint32_t(0) << (shift + 7);
                return static_cast<int32_t>(v);
            }
        }
        return bad();
    }
    // A 64-bit value is only skipped: at most 10 bytes.
    void s64() {
        // After a failure, byte() returns 0 and ends the loop with the cursor already failed. Ten
        // bytes without an ending byte also fail.
        for (int i = 0; i < 10; ++i)
            if (!(byte() & 0x80)) return;
        bad();
    }
    // Returns a view into the underlying bytes, not a copy. A length past what is left fails the
    // cursor and returns an empty span.
    std::span<const uint8_t> bytes(uint32_t n) {
        if (!ok_ || n > left()) {
            bad();
            return {};
        }
        auto s = b_.subspan(at_, n);
        at_ += n;
        return s;
    }
    // A length-prefixed name. If reading the length fails, bytes() sees the failed cursor and the
    // name comes back empty.
    std::string name() {
        const auto s = bytes(u32());
        return std::string(s.begin(), s.end());
    }
    // Table or memory limits: a flags byte, then the minimum, then the maximum when bit 0 of the
    // flags is set. The values are only skipped.
    void limits() {
        const uint8_t flags = byte();
        u32();
        if (flags & 1) u32();
    }

private:
    uint8_t bad() {
        ok_ = false;
        return 0;
    }
    std::span<const uint8_t> b_;
    // Read position in b_, never past b_.size().
    size_t at_ = 0;
    bool ok_ = true;
};

// The payload of the first section with this id, empty when there is none.
std::optional<std::span<const uint8_t>> section_payload(std::span<const uint8_t> file, uint8_t id,
                                                        std::string* error) {
    // Parses every section to get there, so a damaged later section fails this lookup too. Damage
    // gives nothing; no section with the id gives an empty span.
    const auto all = sections(file, error);
    if (!all) return std::nullopt;
    for (const Section& s : *all)
        if (s.id == id) return s.payload;
    return std::span<const uint8_t>();
}

// Unsigned LEB128 writer, the inverse of Cursor::u32: 300 becomes AC 02, and 0 still writes the
// single byte 00.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        out.push_back(v ? b | 0x80 : b);
    } while (v);
}

}  // namespace

// Only the magic is checked here; sections() checks the version.
bool looks_like_wasm(std::span<const uint8_t> file) {
    return file.size() >= 4 && std::memcmp(file.data(), MAGIC, 4) == 0;
}

std::optional<std::vector<Section>> sections(std::span<const uint8_t> file, std::string* error) {
    if (!looks_like_wasm(file)) {
        fail(error, "not a WebAssembly module");
        return std::nullopt;
    }
    if (file.size() < HEADER_BYTES || std::memcmp(file.data() + 4, VERSION_1, 4) != 0) {
        fail(error, "WebAssembly module of an unknown version");
        return std::nullopt;
    }
    std::vector<Section> out;
    // Sections follow the 8-byte header up to the end of the file, each as an id byte, a LEB128
    // length and that many bytes.
    Cursor c(file.subspan(HEADER_BYTES));
    while (!c.at_end()) {
        Section s;
        s.id = c.byte();
        // A length past the end fails c and leaves body over an empty span; the check below
        // catches this before body is used.
        Cursor body(c.bytes(c.u32()));
        if (!c.ok()) {
            fail(error, "WebAssembly section " + std::to_string(out.size()) + " runs past the end of the file");
            return std::nullopt;
        }
        // A custom section opens with its name, and the payload kept is what follows the name;
        // other sections keep their whole body.
        if (s.id == CUSTOM) {
            s.name = body.name();
            if (!body.ok()) {
                fail(error, "WebAssembly custom section name damaged");
                return std::nullopt;
            }
        }
        // Takes everything left in body, a read that cannot fail.
        s.payload = body.bytes(static_cast<uint32_t>(body.left()));
        out.push_back(std::move(s));
    }
    return out;
}

// The payloads of every custom section with this name are joined in file order into one copied
// buffer.
std::optional<std::vector<uint8_t>> custom_section(std::span<const uint8_t> file, const std::string& name,
                                                   std::string* error) {
    const auto all = sections(file, error);
    if (!all) return std::nullopt;
    std::vector<uint8_t> out;
    bool found = false;
    for (const Section& s : *all)
        if (s.id == CUSTOM && s.name == name) {
            out.insert(out.end(), s.payload.begin(), s.payload.end());
            found = true;
        }
    if (!found) {
        fail(error, "no section " + name);
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<Import>> imports(std::span<const uint8_t> file, std::string* error) {
    const auto payload = section_payload(file, IMPORT, error);
    if (!payload) return std::nullopt;
    std::vector<Import> out;
    // A missing or empty import section means no imports.
    if (payload->empty()) return out;
    Cursor c(*payload);
    const uint32_t count = c.u32();
    // Each import takes at least 4 bytes: two names' lengths, kind, description.
    if (c.ok() && count > c.left() / 4) c.spoil();
    // c.ok() in the condition ends the loop at the first bad read, so a spoiled count stops it at
    // once.
    for (uint32_t i = 0; i < count && c.ok(); ++i) {
        Import im;
        im.module = c.name();
        im.name = c.name();
        // Each kind's description is read only to step past it: a function's type index, a table's
        // element type and limits, memory limits, or a global's value type and mutability.
        const uint8_t kind = c.byte();
        switch (kind) {
        case FUNCTION: c.u32(); break;
        case TABLE: c.byte(); c.limits(); break;
        case MEMORY: c.limits(); break;
        case GLOBAL: c.byte(); c.byte(); break;
        default: fail(error, "WebAssembly import " + im.module + "." + im.name + " of unknown kind"); return std::nullopt;
        }
        im.kind = static_cast<ExternalKind>(kind);
        // An import whose fields ran past the end is not added, and the failed cursor then ends
        // both the loop and the function.
        if (c.ok()) out.push_back(std::move(im));
    }
    if (!c.ok()) {
        fail(error, "WebAssembly import section damaged");
        return std::nullopt;
    }
    return out;
}

std::optional<DylinkMemory> dylink_memory(std::span<const uint8_t> file, std::string* error) {
    // Runs first so that an invalid module reports its own error, since custom_section below is
    // called without an error text.
    if (!sections(file, error)) return std::nullopt;
    const auto payload = custom_section(file, DYLINK_SECTION);
    if (!payload) {
        fail(error, "not a side module (no " + std::string(DYLINK_SECTION) + " section)");
        return std::nullopt;
    }
    Cursor c(*payload);
    // Subsections are a type byte, a LEB128 length and that many bytes; taking the bytes skips any
    // subsection of another type.
    while (c.ok() && !c.at_end()) {
        const uint8_t type = c.byte();
        Cursor sub(c.bytes(c.u32()));
        if (type != DYLINK_MEM_INFO) continue;
        DylinkMemory m;
        m.memory_size = sub.u32();
        m.memory_align = sub.u32();
        m.table_size = sub.u32();
        m.table_align = sub.u32();
        // The first memory-info subsection decides the result: it must be fully readable with both
        // alignments below 32, otherwise the function fails without looking further.
        if (c.ok() && sub.ok() && m.memory_align < 32 && m.table_align < 32) return m;
        break;
    }
    fail(error, std::string(DYLINK_SECTION) + " section without a sound memory entry");
    return std::nullopt;
}

std::optional<std::vector<Export>> exports(std::span<const uint8_t> file, std::string* error) {
    const auto payload = section_payload(file, EXPORT, error);
    if (!payload) return std::nullopt;
    std::vector<Export> out;
    if (payload->empty()) return out;
    Cursor c(*payload);
    const uint32_t count = c.u32();
    if (c.ok() && count > c.left() / 3) c.spoil();   // name length, kind, index
    for (uint32_t i = 0; i < count && c.ok(); ++i) {
        Export e;
        e.name = c.name();
        const uint8_t kind = c.byte();
        e.index = c.u32();
        // A kind above GLOBAL fails the whole export section.
        if (kind > GLOBAL) c.spoil();
        e.kind = static_cast<ExternalKind>(kind);
        if (c.ok()) out.push_back(std::move(e));
    }
    if (!c.ok()) {
        fail(error, "WebAssembly export section damaged");
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<DataExport>> data_exports(std::span<const uint8_t> file, std::string* error) {
    const auto import_list = imports(file, error);
    if (!import_list) return std::nullopt;
    uint32_t imported_globals = 0;
    // Counts the global imports, each bool adding 0 or 1.
    for (const Import& im : *import_list) imported_globals += im.kind == GLOBAL;

    // The constant i32 value of every global the module defines, by index in
    // the global index space (imported globals first); none for the others.
    std::vector<std::optional<uint32_t>> constants(imported_globals);
    const auto globals = section_payload(file, GLOBAL_SECTION, error);
    if (!globals) return std::nullopt;
    if (!globals->empty()) {
        Cursor c(*globals);
        const uint32_t count = c.u32();
        if (c.ok() && count > c.left() / 4) c.spoil();   // type, mutability, opcode, end
        for (uint32_t i = 0; i < count && c.ok(); ++i) {
            const uint8_t type = c.byte();
            const uint8_t mutable_flag = c.byte();
            std::optional<uint32_t> value;
            switch (c.byte()) {   // the constant form: one instruction, then end
            case OP_I32_CONST: {
                const int32_t v = c.s32();
                // Only an immutable global of type i32 gets a value. The signed constant is kept
                // as its bit pattern, so -1 becomes 0xFFFFFFFF.
                if (type == TYPE_I32 && mutable_flag == 0) value = static_cast<uint32_t>(v);
                break;
            }
            // The other constant forms are read only to step past them, and their global gets no
            // value.
            case OP_I64_CONST: c.s64(); break;
            case OP_F32_CONST: c.bytes(4); break;
            case OP_F64_CONST: c.bytes(8); break;
            case OP_GLOBAL_GET: c.u32(); break;
            case OP_REF_NULL: c.byte(); break;
            case OP_REF_FUNC: c.u32(); break;
            default: c.spoil(); break;   // unknown: the section cannot be read on
            }
            // The expression must be exactly one instruction followed by end; anything longer
            // fails the section.
            if (c.byte() != OP_END) c.spoil();
            // Pushed for every defined global, with or without a value, so positions keep matching
            // the global index space: with 2 imported globals, the first defined global sits at
            // index 2.
            constants.push_back(value);
        }
        if (!c.ok()) {
            fail(error, "WebAssembly global section damaged");
            return std::nullopt;
        }
    }

    const auto all = exports(file, error);
    if (!all) return std::nullopt;
    std::vector<DataExport> out;
    // An export is listed only when its index names a defined global that got a constant. Imported
    // globals have empty slots, so they are never listed.
    for (const Export& e : *all)
        if (e.kind == GLOBAL && e.index < constants.size() && constants[e.index])
            out.push_back({e.name, *constants[e.index]});
    return out;
}

// Copies the module and appends one custom section after all of its bytes: id 0, the LEB128 body
// length, then a body of name length, name and payload.
std::vector<uint8_t> with_custom_section(std::span<const uint8_t> file, const std::string& name,
                                         std::span<const uint8_t> payload) {
    std::vector<uint8_t> body;
    put_u32(body, static_cast<uint32_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    body.insert(body.end(), payload.begin(), payload.end());
    std::vector<uint8_t> out(file.begin(), file.end());
    out.push_back(CUSTOM);
    // The section length covers the whole body, name prefix included; for example, name "abc" with
    // 10 payload bytes gives 1 + 3 + 10 = 14.
    put_u32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace gauge_resources::wasm
