// gauge_artwork: draws every bitmap of both gauges as 8-bit palette BMP files.
//
//   gauge_artwork OUTPUT_DIR
//
// writes OUTPUT_DIR/fmc/<id>.bmp and OUTPUT_DIR/engine_display/<id>.bmp, one
// file per resource id. The output depends only on the sources and the font
// files, never on the time or the machine, so every build embeds the same
// bytes.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <string>

#include "artwork.h"

namespace fs = std::filesystem;

namespace {

void write_all(const fs::path& dir, const std::vector<artwork::Bitmap>& bitmaps) {
    fs::create_directories(dir);
    for (const auto& b : bitmaps) {
        const std::vector<uint8_t> bytes = artwork::encode_bmp(b.image);
        const fs::path file = dir / (std::to_string(b.id) + ".bmp");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gauge_artwork OUTPUT_DIR\n");
        return 2;
    }
    try {
        artwork::Fonts fonts;
        const fs::path out = argv[1];
        write_all(out / "fmc", artwork::draw_fmc_bitmaps(fonts));
        write_all(out / "engine_display", artwork::draw_engine_display_bitmaps(fonts));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gauge_artwork: %s\n", e.what());
        return 1;
    }
    return 0;
}
