// Shared pieces of the fuzz targets: a private working folder, whole files
// written from an input, and the input split into a typed entry and the rest.
//
// The gauge opens its databases and its plan library by bare name in the
// current folder, so every target that drives it moves once, at start, into a
// folder of its own below the temporary folder ($TMPDIR; scripts/fuzz.sh
// points it at a memory file system) and writes each input there as the real
// file. The reads under test are then exactly the gauge's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// Creates "<temp>/<name>-XXXXXX" and makes it the current folder for the
// life of the process; aborts when it cannot (no input could be tried).
void enter_work_folder(const char* name);

// Replaces the file `name` in the current folder by `size` bytes.
void write_file(const char* name, const void* data, size_t size);
void write_file(const char* name, std::string_view text);
// Creates a folder in the current folder (nothing when it exists).
void make_folder(const char* name);

// An input cut at its first line end: the line (without the '\n') and the
// bytes after it. An input without a line end is all line.
struct Split {
    std::string_view line;
    std::string_view rest;
};
Split split_first_line(const uint8_t* data, size_t size);

}  // namespace fuzz
