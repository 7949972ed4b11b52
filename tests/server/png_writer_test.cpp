// The cockpit's PNG encoder: what it writes reads back as the same pixels.
#include <gtest/gtest.h>

#include <png.h>

#include "panelhost/server/png_writer.h"

using panelhost::server::encode_png;

namespace {

std::vector<uint8_t> decode(const std::string& file, int& width, int& height) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) return {};
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) return {};
    width = static_cast<int>(img.width);
    height = static_cast<int>(img.height);
    return pixels;
}

} // namespace

TEST(PngWriter, PicturesReadBackPixelForPixel) {
    // A gauge-sized picture: rows of flat colour (long runs) crossed by a
    // gradient with partial alpha and transparent holes, so both repeated and
    // changing rows go through the compressor.
    constexpr int W = 397, H = 382;
    std::vector<uint8_t> gauge(static_cast<size_t>(W) * H * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &gauge[(static_cast<size_t>(y) * W + x) * 4];
            const bool band = (y / 16) % 2 == 0;
            p[0] = band ? 40 : uint8_t(x);
            p[1] = band ? 40 : uint8_t(y);
            p[2] = band ? 48 : uint8_t(x ^ y);
            p[3] = (x * 7 + y) % 29 == 0 ? 0 : band ? 255 : uint8_t(128 + x % 128);
        }
    struct Case {
        int width, height;
        std::vector<uint8_t> rgba;
        const char* what;
    } cases[] = {
        {1, 1, {10, 20, 30, 255}, "one pixel"},
        {2, 1, {255, 0, 0, 255, 0, 0, 0, 0}, "opaque and transparent"},
        {W, H, gauge, "gauge-sized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = encode_png(c.width, c.height, c.rgba);
        ASSERT_FALSE(file.empty());
        int width = 0, height = 0;
        EXPECT_EQ(decode(file, width, height), c.rgba);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
    // Sizes that do not match the bytes give nothing.
    EXPECT_TRUE(encode_png(2, 2, std::vector<uint8_t>(12)).empty());
    EXPECT_TRUE(encode_png(0, 1, {}).empty());
}
