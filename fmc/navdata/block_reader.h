// Reading a database file word by word and line by line, in large blocks
// into one static buffer (64 KiB, no allocation): one file at a time, opened
// for a single lookup. Files are read in binary mode: line ends are found by
// '\n' and a '\r' is white space, so a file reads the same whichever system
// wrote it. Words are separated by white space (is_blank); every word read is
// bounded by its destination.
#pragma once

#include <cstddef>

// Opens `name` for reading from its start; false when it cannot be opened.
bool open_data_file(const char* name);
void close_data_file();

// Moves to the start of the next word. False at the end of the file.
bool skip_blanks();

// Whether the word at the read position (after skip_blanks) is exactly
// `ident` of `n` characters. Reads nothing away.
bool word_is(const char* ident, size_t n);

// Reads the next word into dst of `size` bytes, cut to size - 1 characters;
// the rest of the word is read away. At the end of the file dst is emptied and
// the result is false.
bool read_word(char* dst, size_t size);

template <size_t N>
bool read_word(char (&dst)[N]) { return read_word(dst, N); }

// Reads the next word away; false at the end of the file.
bool skip_word();

// At the first word of a line: skips that word and the rest of its line,
// however long. Returns false when the word was the very last thing in the
// file (not even a line end follows it).
bool skip_line();

// How a scan for a line ended.
enum ScanEnd {
    SCAN_MATCH,        // at the first word of a line, and it is the identifier
    SCAN_END_OF_FILE,  // no more words
    SCAN_CUT,          // the file ended right behind a line's first word
};

// Skips whole lines, starting with the word at the read position, until a
// line whose first word is `ident` (n characters, no blank in it).
ScanEnd scan_to_line(const char* ident, size_t n);
