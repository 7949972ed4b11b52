// The cockpit's pictures go to a browser on the same machine, a frame at a
// time: speed matters, size hardly, so they take the encoder's fastest form.
#include "panelhost/server/png_writer.h"

#include "resources/imaging/png_file.h"

namespace panelhost::server {

std::string encode_png(int width, int height, const std::vector<uint8_t>& rgba) {
    return imaging::encode_png(width, height, rgba, imaging::PngCompression::fastest);
}

} // namespace panelhost::server
