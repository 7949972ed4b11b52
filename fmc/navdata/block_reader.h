// Reading a data file word by word and line by line, in large blocks into
// one static buffer (64 KiB, no allocation): one file at a time, opened for a
// single lookup or one operation on the flight-plan library. Words are
// separated by white space (is_blank); every word or line read is bounded by
// its destination.
#pragma once

#include <cstddef>

// How a file's bytes are taken.
enum DataFileMode {
    // The databases: binary, so a file reads the same whichever system wrote
    // it (line ends are found by '\n' and a '\r' is white space); a NUL byte
    // belongs to the word it stands in.
    DATA_BINARY,
    // The flight-plan library, which the gauge writes in the system's text
    // mode: read in that mode too, so on Windows a "\r\n" reads as "\n" and
    // a rewrite keeps the library's line ends as they were. A NUL byte
    // separates words: a word is kept as a C text and written back with
    // "%s", where a NUL inside it would cut it short.
    DATA_TEXT,
};

// Opens `name` for reading from its start; false when it cannot be opened.
bool open_data_file(const char* name, DataFileMode mode = DATA_BINARY);
void close_data_file();

// Back to the start of the open file, for a second pass.
void rewind_data_file();

// Whether reading the open file failed (rather than reached its end) since
// it was opened or rewound.
bool data_file_failed();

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

// Reads from the read position through the next line end, at most size - 1
// bytes, into dst and ends it with a NUL. Returns the bytes read (NUL bytes of
// the file included, so a line with zeros in it is neither cut short nor
// loses its line end); 0 at the end of the file. The rest of a longer line is
// left for the next call.
size_t read_line_piece(char* dst, size_t size);

// Reads away everything through the next line end, or to the end of the file.
void skip_rest_of_line();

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
