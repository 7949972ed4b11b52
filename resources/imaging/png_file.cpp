// libpng writing into a string through its write callback.
#include "resources/imaging/png_file.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <fstream>

namespace imaging {

namespace {
void append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}
void no_flush(png_structp) {}
}  // namespace

std::string encode_png(int width, int height, const std::vector<uint8_t>& rgba, PngCompression compression) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return {};
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // libpng reports errors by longjmp: nothing with a destructor lives
    // between here and the end but `out`, which is cleared on failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, append, no_flush);
    if (compression == PngCompression::fastest) {
        // The fastest deflate level without row filters takes about a sixth
        // of the default's time for a few percent more bytes (the choice of
        // filter per row alone costs more than the compression).
        png_set_compression_level(png, Z_BEST_SPEED);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
               std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4)
        return fail("picture has no pixels");
    const std::string file = encode_png(width, height, rgba);
    if (file.empty()) return fail("PNG encoder failed");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot create file");
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out) return fail("cannot write file");
    return true;
}

}  // namespace imaging
