// The one PNG encoder of the programs that make pictures (the panel host's
// renderer and cockpit, the bitmap dump): 8-bit RGBA, rows top-down, through
// libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

enum class PngCompression {
    smallest,   // libpng's defaults: files to keep
    fastest,    // deflate's fastest level, no row filters: pictures sent once, at once
};

// The PNG file of a width x height picture of R, G, B, A bytes. Empty when
// the sizes do not match the bytes or the encoder fails.
std::string encode_png(int width, int height, const std::vector<uint8_t>& rgba,
                       PngCompression compression = PngCompression::smallest);

// Writes that file to `path` (smallest). False with the path and the reason in
// `error` when the picture has no pixels or the file cannot be written.
bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
               std::string* error = nullptr);

}  // namespace imaging
