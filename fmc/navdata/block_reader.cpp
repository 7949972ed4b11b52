// The block reader of the databases and the flight-plan library
// (block_reader.h).
#include "fmc/navdata/block_reader.h"

#include <cstdio>
#include <cstring>

#include "fmc/frame/text.h"

namespace {

// One file at a time is open, during a single lookup or library operation;
// the block buffer lives for the whole module so no read allocates.
constexpr size_t DATA_BLOCK_SIZE = 64 * 1024;

char data_block[DATA_BLOCK_SIZE];

struct DataFile {
    FILE* file;
    size_t pos;   // next unread byte in data_block
    size_t len;   // bytes of the file held in data_block
    bool ended;   // nothing of the file is left beyond data_block[len]
    bool nul_separates;  // DATA_TEXT: a NUL byte ends a word
};

DataFile data_file;

// Whether byte c ends a word of the open file (DataFileMode).
inline bool separates(unsigned char c) { return is_blank(c) || (c == '\0' && data_file.nul_separates); }

// Keeps the unread bytes, moved to the front, and appends the next block.
// Returns false when the file has nothing more.
bool read_more() {
    DataFile& f = data_file;
    if (f.ended) return false;
    if (f.pos > 0) {
        memmove(data_block, data_block + f.pos, f.len - f.pos);
        f.len -= f.pos;
        f.pos = 0;
    }
    if (f.len == DATA_BLOCK_SIZE) return false;
    size_t got = fread(data_block + f.len, 1, DATA_BLOCK_SIZE - f.len, f.file);
    if (got == 0) {
        f.ended = true;
        return false;
    }
    f.len += got;
    return true;
}

} // namespace

bool open_data_file(const char* name, DataFileMode mode) {
    data_file.file = fopen(name, mode == DATA_TEXT ? "r" : "rb");
    data_file.pos = 0;
    data_file.len = 0;
    data_file.ended = false;
    data_file.nul_separates = mode == DATA_TEXT;
    if (data_file.file == nullptr) return false;
    // Reads go straight into data_block, not through a second stdio buffer.
    setvbuf(data_file.file, nullptr, _IONBF, 0);
    return true;
}

void close_data_file() {
    if (data_file.file != nullptr) fclose(data_file.file);
    data_file.file = nullptr;
    data_file.pos = data_file.len = 0;
    data_file.ended = true;
}

void rewind_data_file() {
    if (data_file.file == nullptr) return;
    rewind(data_file.file);
    data_file.pos = data_file.len = 0;
    data_file.ended = false;
}

bool data_file_failed() { return data_file.file != nullptr && ferror(data_file.file) != 0; }

// Moves to the start of the next word. False at the end of the file.
bool skip_blanks() {
    DataFile& f = data_file;
    for (;;) {
        while (f.pos < f.len && separates(static_cast<unsigned char>(data_block[f.pos]))) f.pos++;
        if (f.pos < f.len) return true;
        if (!read_more()) return false;
    }
}

// Whether the word at the read position (the caller has called skip_blanks)
// is exactly `ident` of `n` characters. Reads nothing away.
bool word_is(const char* ident, size_t n) {
    DataFile& f = data_file;
    if (n == 0 || data_block[f.pos] != ident[0]) return false;
    while (f.len - f.pos < n + 1 && read_more()) {
    }
    size_t avail = f.len - f.pos;
    if (avail < n || memcmp(data_block + f.pos, ident, n) != 0) return false;
    return avail == n || separates(static_cast<unsigned char>(data_block[f.pos + n]));
}

// Reads the next word into dst of `size` bytes, cut to size - 1 characters;
// the rest of the word is read away. At the end of the file dst is emptied and
// the result is false.
bool read_word(char* dst, size_t size) {
    DataFile& f = data_file;
    size_t n = 0;
    if (!skip_blanks()) {
        memset(dst, 0, size);
        return false;
    }
    for (;;) {
        while (f.pos < f.len && !separates(static_cast<unsigned char>(data_block[f.pos]))) {
            if (n + 1 < size) dst[n++] = data_block[f.pos];
            f.pos++;
        }
        if (f.pos < f.len || !read_more()) break;
    }
    memset(dst + n, 0, size - n);
    return true;
}

bool skip_word() {
    DataFile& f = data_file;
    if (!skip_blanks()) return false;
    for (;;) {
        while (f.pos < f.len && !separates(static_cast<unsigned char>(data_block[f.pos]))) f.pos++;
        if (f.pos < f.len || !read_more()) return true;
    }
}

// At the first word of a line: skips that word and the rest of its line,
// however long. Returns false when the word was the very last thing in the
// file (not even a line end follows it).
bool skip_line() {
    DataFile& f = data_file;
    const void* nl = memchr(data_block + f.pos, '\n', f.len - f.pos);
    if (nl != nullptr) {
        f.pos = static_cast<size_t>(static_cast<const char*>(nl) - data_block) + 1;
        return true;
    }
    // The line runs past the block: take the word first, to learn whether
    // anything at all follows it, then look for the line end block by block.
    while (f.pos < f.len || read_more()) {
        if (separates(static_cast<unsigned char>(data_block[f.pos]))) break;
        f.pos++;
    }
    if (f.pos >= f.len) return false;
    skip_rest_of_line();
    return true;
}

void skip_rest_of_line() {
    DataFile& f = data_file;
    for (;;) {
        const void* nl = memchr(data_block + f.pos, '\n', f.len - f.pos);
        if (nl != nullptr) {
            f.pos = static_cast<size_t>(static_cast<const char*>(nl) - data_block) + 1;
            return;
        }
        f.pos = f.len;
        if (!read_more()) return;
    }
}

// Copies block by block up to the line end; the length is known throughout,
// so NUL bytes in the line pass like any other.
size_t read_line_piece(char* dst, size_t size) {
    DataFile& f = data_file;
    size_t n = 0;
    while (n + 1 < size && (f.pos < f.len || read_more())) {
        const char* from = data_block + f.pos;
        size_t take = f.len - f.pos;
        if (take > size - 1 - n) take = size - 1 - n;
        const void* nl = memchr(from, '\n', take);
        if (nl != nullptr) take = static_cast<size_t>(static_cast<const char*>(nl) - from) + 1;
        memcpy(dst + n, from, take);
        n += take;
        f.pos += take;
        if (nl != nullptr) break;
    }
    if (size > 0) dst[n] = '\0';
    return n;
}

// Skips whole lines, starting with the word at the read position, until a
// line whose first word is `ident` (n characters). This is where a lookup
// spends its time: within a block it looks at the first bytes of each line
// and jumps to the next line end with memchr; lines that begin with blanks or
// run past the block go through the careful word reader above.
ScanEnd scan_to_line(const char* ident, size_t n) {
    DataFile& f = data_file;
    if (n == 0) {
        // Words are never empty: read to the end.
        while (skip_blanks())
            if (!skip_line()) return SCAN_CUT;
        return SCAN_END_OF_FILE;
    }
    // The identifier holds no blank, so a line that begins with a blank
    // never passes the first two comparisons; it leaves the quick loop after
    // them. Most lines differ in their first two characters.
    const char first = ident[0];
    const char second = n > 1 ? ident[1] : ' ';
    for (;;) {
        const char* p = data_block + f.pos;
        const char* end = data_block + f.len;
        // Room for the word and the blank after it keeps every look below
        // inside the block.
        while (static_cast<size_t>(end - p) > n) {
            if (*p == first && (p[1] == second || n == 1) && memcmp(p, ident, n) == 0 &&
                separates(static_cast<unsigned char>(p[n]))) {
                f.pos = static_cast<size_t>(p - data_block);
                return SCAN_MATCH;
            }
            if (static_cast<unsigned char>(*p) <= ' ' && separates(static_cast<unsigned char>(*p))) break;
            const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
            if (nl == nullptr) break;
            p = nl + 1;
        }
        f.pos = static_cast<size_t>(p - data_block);
        if (!skip_blanks()) return SCAN_END_OF_FILE;
        if (word_is(ident, n)) return SCAN_MATCH;
        if (!skip_line()) return SCAN_CUT;
    }
}
