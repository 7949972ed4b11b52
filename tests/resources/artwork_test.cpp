// The generated bitmaps of both gauges: their ids, sizes and file format,
// and that the artwork lines up with what the gauges place over it (mouse
// areas, screen lines, readouts, needles).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gauge_resources.h"

using namespace gauge_resources;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_bmp(const std::string& folder, int id) {
    std::ifstream in(std::string(ARTWORK_DIR) + "/" + folder + "/" + std::to_string(id) + ".bmp",
                     std::ios::binary);
    EXPECT_TRUE(in) << folder << "/" << id;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Image load(const std::string& folder, int id, bool black_transparent = false) {
    std::string error;
    auto img = decode_bmp(read_bmp(folder, id), black_transparent, &error);
    EXPECT_TRUE(img) << folder << "/" << id << ": " << error;
    return img ? *img : Image{};
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

struct Px {
    int r, g, b, a;
    int lum() const { return (r * 299 + g * 587 + b * 114) / 1000; }
};
Px px(const Image& img, int x, int y) {
    const uint32_t v = img.argb(x, y);
    return {int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff), int(v >> 24)};
}

struct Rect {
    int x, y, w, h;
};

struct BitmapSpec {
    const char* folder;
    int id;
    int width, height;
};
// Every bitmap the two gauges name, with the size their elements expect.
constexpr BitmapSpec BITMAPS[] = {
    // folder,           id,    width, height
    {"fmc", 4096, 397, 382},
    {"fmc", 12288, 315, 382},
    {"fmc", 8192, 23, 7},
    {"fmc", 8195, 23, 7},
    {"fmc", 16384, 135, 38},
    {"engine_display", 4096, 266, 249},
    {"engine_display", 8192, 29, 2},
    {"engine_display", 12288, 65, 13},
    {"engine_display", 12291, 65, 13},
    {"engine_display", 16384, 81, 53},
    {"engine_display", 16387, 81, 53},
    {"engine_display", 16390, 81, 53},
    {"engine_display", 16393, 81, 53},
};

// The flight management gauge's mouse areas over its keys (gauge pixels).
std::vector<Rect> fmc_key_areas() {
    std::vector<Rect> keys;
    const int cols[] = {109, 137, 165, 194, 223, 251, 281, 310, 339, 368};
    const int rows[] = {262, 291, 320, 349};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 10; ++c)
            if (!(r == 3 && c == 9)) keys.push_back({cols[c], rows[r], 25, 25});   // no key after CLR
    for (int y : {51, 80, 108, 136, 164, 191}) {
        keys.push_back({88, y, 24, 18});
        keys.push_back({370, y, 24, 18});
    }
    for (int x : {96, 133, 170, 207, 244, 281, 318, 358}) keys.push_back({x, 233, 35, 25});
    return keys;
}

}  // namespace

TEST(Artwork, EveryBitmapIsAnUncompressed8BitPaletteBmpOfItsSize) {
    for (const auto& s : BITMAPS) {
        SCOPED_TRACE(std::string(s.folder) + "/" + std::to_string(s.id));
        const auto b = read_bmp(s.folder, s.id);
        ASSERT_GE(b.size(), 54u);
        const uint32_t stride = (uint32_t(s.width) + 3) / 4 * 4;
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(u32(b, 2), b.size());                          // file size
        EXPECT_EQ(u32(b, 10), 14u + 40u + 256u * 4u);             // pixels after a full palette
        EXPECT_EQ(u32(b, 14), 40u);                               // BITMAPINFOHEADER
        EXPECT_EQ(int32_t(u32(b, 18)), s.width);
        EXPECT_EQ(int32_t(u32(b, 22)), s.height);                 // positive: bottom-up rows
        EXPECT_EQ(b[26] | b[27] << 8, 1);                         // planes
        EXPECT_EQ(b[28] | b[29] << 8, 8);                         // bits per pixel
        EXPECT_EQ(u32(b, 30), 0u);                                // BI_RGB
        EXPECT_EQ(u32(b, 46), 256u);                              // colours in the palette
        EXPECT_EQ(b.size(), 14u + 40u + 1024u + stride * uint32_t(s.height));
        // Padding bytes at the end of each row are zero.
        for (int row = 0; row < s.height; ++row)
            for (uint32_t p = uint32_t(s.width); p < stride; ++p)
                EXPECT_EQ(b[1078 + row * stride + p], 0) << "row " << row;
    }
    // Nothing else is generated: each folder holds exactly the ids above.
    for (const char* folder : {"fmc", "engine_display"}) {
        std::set<std::string> want, got;
        for (const auto& s : BITMAPS)
            if (std::string(s.folder) == folder) want.insert(std::to_string(s.id) + ".bmp");
        for (const auto& e : fs::directory_iterator(std::string(ARTWORK_DIR) + "/" + folder))
            got.insert(e.path().filename().string());
        EXPECT_EQ(got, want) << folder;
    }
}

TEST(FmcArtwork, EveryKeyIsPaintedExactlyUnderItsMouseArea) {
    const Image face = load("fmc", 4096);
    for (const Rect& k : fmc_key_areas()) {
        SCOPED_TRACE("key area at " + std::to_string(k.x) + "," + std::to_string(k.y));
        // The key face fills the area (a border of 3 pixels for its bevel)...
        for (int y = k.y + 3; y < k.y + k.h - 3; ++y)
            for (int x = k.x + 3; x < k.x + k.w - 3; ++x) {
                const Px p = px(face, x, y);
                ASSERT_GE(p.lum(), 75) << "dark pixel at " << x << "," << y;
                ASSERT_LE(std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}), 16) << "not grey";
            }
        // ...and ends at it: two pixels left and right of the area is the
        // dark casing or a neighbour's dark outline, not more key.
        const int mid = k.y + k.h / 2;
        EXPECT_LT(px(face, k.x - 2, mid).lum(), 70);
        EXPECT_LT(px(face, k.x + k.w + 1, mid).lum(), 70);
    }
}

TEST(FmcArtwork, ScreenLinesFallOnDarkGlassThatTheOverlayLeavesClear) {
    const Image face = load("fmc", 4096);
    const Image legends = load("fmc", 12288, true);
    // The fourteen screen lines are set in x 130..350, y 25..221.
    for (int y = 25; y < 221; ++y)
        for (int x = 130; x < 350; ++x) {
            ASSERT_LT(px(face, x, y).lum(), 24) << "glass not dark at " << x << "," << y;
            ASSERT_EQ(px(legends, x - 83, y).a, 0) << "overlay covers the screen at " << x << "," << y;
        }
    // The glass is framed: outside the text, within 20 pixels, the frame or
    // casing is lighter than the glass on all four sides.
    auto frame_near = [&](int x, int y, int dx, int dy) {
        for (int i = 1; i <= 20; ++i)
            if (px(face, x + dx * i, y + dy * i).lum() > 30) return true;
        return false;
    };
    EXPECT_TRUE(frame_near(130, 120, -1, 0));
    EXPECT_TRUE(frame_near(349, 120, 1, 0));
    EXPECT_TRUE(frame_near(240, 25, 0, -1));
    EXPECT_TRUE(frame_near(240, 220, 0, 1));
}

TEST(FmcArtwork, LegendsAreLitOnTheKeysAndTransparentAroundThem) {
    const Image legends = load("fmc", 12288, true);
    for (const Rect& k : fmc_key_areas()) {
        SCOPED_TRACE("key area at " + std::to_string(k.x) + "," + std::to_string(k.y));
        int lit = 0;
        for (int y = k.y; y < k.y + k.h; ++y)
            for (int x = k.x; x < k.x + k.w; ++x) {
                const Px p = px(legends, x - 83, y);
                lit += p.a != 0 && p.lum() > 200;
            }
        EXPECT_GE(lit, 4) << "no lit legend";
        // Corners of the key show the face below.
        EXPECT_EQ(px(legends, k.x - 83, k.y).a, 0);
        EXPECT_EQ(px(legends, k.x + k.w - 1 - 83, k.y + k.h - 1).a, 0);
    }
}

TEST(FmcArtwork, ExecLightBarsAreBrightGreenAndDimOlive) {
    const Image bright = load("fmc", 8192, true);
    const Image dim = load("fmc", 8195, true);
    const Px b = px(bright, 11, 3), d = px(dim, 11, 3);
    EXPECT_GT(b.g, 180);
    EXPECT_GT(b.g, b.r + 40);
    EXPECT_GT(b.g, b.b + 40);
    // Olive: red and green together above blue, and far darker than the lit bar.
    EXPECT_GT(d.r, d.b + 20);
    EXPECT_GT(d.g, d.b + 20);
    EXPECT_LT(d.lum() * 2, b.lum());
    for (const Image* img : {&bright, &dim})
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 23; ++x) ASSERT_EQ(px(*img, x, y).a, 255) << "bar has a hole";
}

TEST(FmcArtwork, StripFrameLetsItsTwoLinesShowThrough) {
    const Image strip = load("fmc", 16384, true);
    // Mini lines at (25, 351) 80 x 10 and (29, 368) 85 x 10; the strip sits at
    // (0, 344) and is drawn after them, so it must be transparent over them.
    for (const Rect r : {Rect{25, 351, 80, 10}, Rect{29, 368, 85, 10}})
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) ASSERT_EQ(px(strip, x, y - 344).a, 0) << x << "," << y;
    // Round the window the frame itself is solid.
    for (const auto& [x, y] : {std::pair{10, 19}, std::pair{67, 1}, std::pair{128, 30}})
        EXPECT_EQ(px(strip, x, y).a, 255) << x << "," << y;
}

TEST(EngineDisplayArtwork, ReadoutsAndPicturesSitOnPlainBlack) {
    const Image bg = load("engine_display", 4096);
    // Element boxes of the readouts and pictures drawn over the background.
    const Rect boxes[] = {
        {33, 37, 33, 14},  {113, 37, 33, 14},  {34, 87, 33, 14},  {114, 87, 33, 14},   // N1, EGT
        {29, 115, 33, 14}, {118, 115, 33, 14}, {28, 141, 33, 14}, {117, 141, 33, 14},  // N2, F.F
        {183, 40, 40, 14}, {202, 72, 40, 14},                                          // CL, FOB
        {177, 172, 65, 13}, {176, 102, 81, 53},                                        // PARK BRK, flaps
    };
    for (const Rect& r : boxes)
        for (int y = r.y + 1; y < r.y + r.h - 1; ++y)
            for (int x = r.x + 1; x < r.x + r.w - 1; ++x)
                ASSERT_EQ(bg.argb(x, y), 0xff000000u) << "paint under the element at " << r.x << ","
                                                      << r.y << ": pixel " << x << "," << y;
}

TEST(EngineDisplayArtwork, DialScalesMeetTheNeedleScalePoints) {
    const Image bg = load("engine_display", 4096);
    struct Point {
        int x, y;
        bool top;   // the top point ends in the red arc on N1 dials
    };
    struct Dial {
        int px, py;
        Point points[3];
        bool red_top;
    } dials[] = {
        {50, 36, {{27, 52, false}, {33, 15, false}, {80, 31, true}}, true},     // N1
        {48, 86, {{29, 101, false}, {36, 66, false}, {72, 71, true}}, false},   // EGT
    };
    for (int dx : {0, 80}) {
        for (const auto& d : dials) {
            for (const auto& p : d.points) {
                SCOPED_TRACE("pivot " + std::to_string(d.px + dx) + " point " + std::to_string(p.x + dx) +
                             "," + std::to_string(p.y));
                // Walk from the pivot towards the scale point: a needle of 29
                // pixels pointing there must meet the drawn scale.
                const double ux = p.x - d.px, uy = p.y - d.py, len = std::hypot(ux, uy);
                bool scale = false, red = false;
                for (double r = 20; r <= 33; r += 0.25) {
                    const int x = int(std::lround(d.px + dx + 0.5 + ux / len * r - 0.5));
                    const int y = int(std::lround(d.py + 0.5 + uy / len * r - 0.5));
                    const Px q = px(bg, x, y);
                    red |= q.r > 180 && q.g < 100 && q.b < 100;
                    scale |= q.lum() > 120 || red;
                }
                EXPECT_TRUE(scale) << "no scale mark or arc on the needle's way";
                if (p.top && d.red_top) {
                    EXPECT_TRUE(red) << "no red arc at the top end";
                }
            }
        }
    }
}

TEST(EngineDisplayArtwork, NeedleMemoAndFlapPictures) {
    const Image needle = load("engine_display", 8192, true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 29; ++x) {
            const Px p = px(needle, x, y);
            ASSERT_EQ(p.a, 255);
            ASSERT_GT(std::min({p.r, p.g, p.b}), 200) << "needle not white at " << x;
        }

    auto count = [](const Image& img, auto pred) {
        int n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) n += pred(px(img, x, y));
        return n;
    };
    auto visible = [](const Px& p) { return p.a != 0; };
    auto green = [](const Px& p) { return p.a != 0 && p.g > 150 && p.r < 120 && p.b < 140; };
    auto cyan = [](const Px& p) { return p.a != 0 && p.g > 150 && p.b > 150 && p.r < 100; };

    EXPECT_EQ(count(load("engine_display", 12288, true), visible), 0) << "blank memo shows something";
    EXPECT_GT(count(load("engine_display", 12291, true), green), 20) << "PARK BRK not green";

    // Flap pictures UP, 2, 3, FULL: each has its cyan legend; the green of
    // slats and flaps is absent at UP and grows as they run out.
    int previous_green = -1;
    for (int i = 0; i < 4; ++i) {
        const Image pic = load("engine_display", 16384 + 3 * i, true);
        SCOPED_TRACE("picture " + std::to_string(i));
        EXPECT_GT(count(pic, cyan), 5);
        const int g = count(pic, green);
        if (i == 0) {
            EXPECT_EQ(g, 0);
        } else {
            EXPECT_GT(g, previous_green);
        }
        previous_green = g;
    }
}
