/*
 * Helpers for the fuzz targets: entering a fresh temporary folder once, writing whole files that
 * abort on any failure, and cutting an input at its first newline into two views that borrow the
 * input's bytes.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fuzz {

void enter_work_folder(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
    // mkdtemp fills the XXXXXX in place, so pattern then names the created folder for chdir.
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        perror("fuzz: no private work folder");
        abort();
    }
}

void write_file(const char* name, const void* data, size_t size) {
    FILE* f = fopen(name, "wb");
    if (f == nullptr || (size > 0 && fwrite(data, 1, size, f) != size) || fclose(f) != 0) {
        perror(name);
        abort();
    }
}

void write_file(const char* name, std::string_view text) { write_file(name, text.data(), text.size()); }

void make_folder(const char* name) { std::filesystem::create_directories(name); }

Split split_first_line(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t nl = all.find('\n');
    if (nl == std::string_view::npos) return {all, {}};
    return {all.substr(0, nl), all.substr(nl + 1)};
}

}  // namespace fuzz
