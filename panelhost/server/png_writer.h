// PNG encoding of RGBA pictures into memory, for the browser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace panelhost::server {

// The PNG file of a width x height picture of R, G, B, A bytes, rows top-down.
// Empty when the sizes do not match the bytes or the encoder fails.
std::string encode_png(int width, int height, const std::vector<uint8_t>& rgba);

} // namespace panelhost::server
