// gauge_resources_dump: writes every bitmap a gauge module carries as PNG.
//
//   gauge_resources_dump MODULE OUTPUT_DIR
//
// writes OUTPUT_DIR/<id>.png for each resource id, pure black kept opaque, so
// the artwork can be looked at exactly as the module holds it.
#include <cstdio>
#include <filesystem>
#include <string>

#include <png.h>

#include "gauge_resources.h"

namespace {

bool write_png(const std::string& path, const gauge_resources::Image& img) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.height; ++y)
        png_write_row(png, img.rgba.data() + static_cast<size_t>(y) * img.width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gauge_resources_dump MODULE OUTPUT_DIR\n");
        return 2;
    }
    std::string error;
    const auto module = gauge_resources::ModuleResources::open(argv[1], &error);
    if (!module) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::filesystem::create_directories(argv[2]);
    for (int32_t id : module->ids()) {
        const auto img = module->image(id, false, &error);
        const std::string out = std::string(argv[2]) + "/" + std::to_string(id) + ".png";
        if (!img || !write_png(out, *img)) {
            std::fprintf(stderr, "bitmap %d: %s\n", id, img ? "cannot write PNG" : error.c_str());
            return 1;
        }
        std::printf("%s  %d x %d\n", out.c_str(), img->width, img->height);
    }
    return 0;
}
