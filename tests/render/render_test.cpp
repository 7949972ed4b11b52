// The renderer: composition of small element views made here (images, icons,
// needles, strings), then the built gauge modules rendered through the host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <png.h>

#include "panelhost/core/module_loader.h"
#include "panelhost/render/render.h"

using namespace panelhost;
using panelhost::render::Picture;
using panelhost::render::Renderer;

namespace {

constexpr uint32_t TRANSPARENT = 0x00000000;
constexpr uint32_t OPAQUE_BLACK = 0xff000000;
constexpr uint32_t RED = 0xffff0000, GREEN = 0xff00ff00, BLUE = 0xff0000ff, WHITE = 0xffffffff;

// A bitmap of one colour per pixel, given as 0xAARRGGBB, rows top-down. Black
// comes with alpha 0, as the module reader hands it out.
HostImage image(int w, int h, std::vector<uint32_t> argb) {
    HostImage img;
    Bitmap b{w, h, {}};
    for (uint32_t c : argb) {
        const bool black = (c & 0xffffff) == 0;
        b.rgba.insert(b.rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(black ? 0 : 255)});
    }
    img.bitmap = b;
    return img;
}

ElementView element(ElementKind kind, int index, int parent, int x, int y, const HostImage* img) {
    ElementView v;
    v.kind = kind;
    v.index = index;
    v.parent = parent;
    v.x = x;
    v.y = y;
    v.image = img;
    return v;
}

double luminance(uint32_t argb) {
    return 0.299 * (argb >> 16 & 0xff) + 0.587 * (argb >> 8 & 0xff) + 0.114 * (argb & 0xff);
}

// Lit pixels of a picture (alpha and some brightness).
struct Ink {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
};
Ink ink(const Picture& p, double min_lum = 60) {
    Ink k;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.argb(x, y);
            if ((c >> 24) == 0 || luminance(c) < min_lum) continue;
            k.x0 = std::min(k.x0, x), k.y0 = std::min(k.y0, y);
            k.x1 = std::max(k.x1, x), k.y1 = std::max(k.y1, y);
            ++k.count;
        }
    return k;
}

} // namespace

TEST(Renderer, ImagesInTreeOrderBlackTransparentExceptOnTheRoot) {
    // Root 3 x 2: red, black, blue / blue, red, black.
    const HostImage root_img = image(3, 2, {RED, OPAQUE_BLACK, BLUE, BLUE, RED, OPAQUE_BLACK});
    // Child 2 x 1 at (1, 0): black (transparent), green.
    const HostImage child_img = image(2, 1, {OPAQUE_BLACK, GREEN});
    // Icon 1 x 1 at (0, 1) drawn after the child: white.
    const HostImage icon_img = image(1, 1, {WHITE});

    std::vector<ElementView> views = {
        element(ElementKind::StaticImage, 0, -1, 0, 0, &root_img),
        element(ElementKind::StaticImage, 1, 0, 1, 0, &child_img),
        element(ElementKind::Icon, 2, 0, 0, 1, &icon_img),
    };
    Renderer r;
    Picture p = r.render(views);
    ASSERT_EQ(p.width, 3);
    ASSERT_EQ(p.height, 2);
    const uint32_t want[2][3] = {{RED, OPAQUE_BLACK, GREEN}, {WHITE, RED, OPAQUE_BLACK}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(p.argb(x, y), want[y][x]) << x << "," << y;

    // A hidden root hides only itself: its children still show, over nothing.
    views[0].hidden = true;
    p = r.render(views);
    const uint32_t hidden_root[2][3] = {{TRANSPARENT, TRANSPARENT, GREEN}, {WHITE, TRANSPARENT, TRANSPARENT}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(p.argb(x, y), hidden_root[y][x]) << x << "," << y;

    // An icon without a current picture (index out of range) draws nothing.
    views[0].hidden = false;
    views[2].image = nullptr;
    p = r.render(views);
    EXPECT_EQ(p.argb(0, 1), BLUE);
}

TEST(Renderer, NeedleAngleFollowsTheScaleTable) {
    // The engine display's N1 table of engine 1: pivot (50, 36).
    const std::vector<ScalePointView> scale = {{27, 52, 0}, {33, 15, 8192}, {80, 31, 17365}};
    struct Case {
        double value;
        double degrees;   // counter-clockwise from east, worked out by hand
    } cases[] = {
        {-300, 214.824},   // below the table: at the 0 point
        {0, 214.824},
        {4096, 171.908},   // half way to the middle point, the shorter way round
        {8192, 128.991},
        {12000, 79.371},
        {17365, 9.462},
        {20000, 9.462},    // above the table: at the top point
        {std::nan(""), 214.824},
    };
    constexpr double TOLERANCE_DEG = 0.01;
    for (const auto& c : cases) {
        double a = std::fmod(Renderer::needle_angle(50, 36, scale, c.value) + 720.0, 360.0);
        EXPECT_NEAR(a, c.degrees, TOLERANCE_DEG) << "value " << c.value;
    }
    // A table listed from its high end down reads the same.
    const std::vector<ScalePointView> falling = {scale[2], scale[1], scale[0]};
    EXPECT_NEAR(std::fmod(Renderer::needle_angle(50, 36, falling, 12000) + 720.0, 360.0), 79.371, TOLERANCE_DEG);
    EXPECT_EQ(Renderer::needle_angle(50, 36, {}, 12000), 0.0);
}

TEST(Renderer, NeedleIsDrawnFromItsPivotAlongItsAngle) {
    const HostImage root_img = image(41, 41, std::vector<uint32_t>(41 * 41, OPAQUE_BLACK));
    const HostImage needle_img = image(12, 2, std::vector<uint32_t>(24, WHITE));
    std::vector<ElementView> views = {
        element(ElementKind::StaticImage, 0, -1, 0, 0, &root_img),
        element(ElementKind::Needle, 1, 0, 20, 20, &needle_img),
    };
    // Value 0 points east at (30, 20), 100 north at (20, 10).
    views[1].scale = {{30, 20, 0}, {20, 10, 100}};
    struct Case {
        double value;
        int lit_x, lit_y;     // a pixel on the needle, 8 pixels out
        int dark_x, dark_y;   // a pixel the needle must not reach
    } cases[] = {
        {0, 28, 20, 20, 12},
        {100, 20, 12, 28, 20},
        {50, 26, 14, 28, 20},   // north-east
        {-50, 28, 20, 12, 20},  // limited: east, never west
    };
    Renderer r;
    for (const auto& c : cases) {
        views[1].needle_value = c.value;
        const Picture p = r.render(views);
        EXPECT_GT(luminance(p.argb(c.lit_x, c.lit_y)), 200) << "value " << c.value;
        EXPECT_LT(luminance(p.argb(c.dark_x, c.dark_y)), 10) << "value " << c.value;
        // Nothing of a 12-pixel needle lies beyond 13 pixels of the pivot.
        const Ink k = ink(p, 20);
        EXPECT_GE(k.x0, 20 - 13);
        EXPECT_LE(k.x1, 20 + 13);
        EXPECT_GE(k.y0, 20 - 13);
        EXPECT_LE(k.y1, 20 + 13);
    }
}

TEST(Renderer, TextIsAlignedInItsBoxCutAtItAndColoured) {
    struct Case {
        const char* text;
        uint32_t format;
        const char* font;
        int max_chars;
        const char* what;
    } cases[] = {
        {"073", 0x25, "Courier New Bold", 3, "centred"},
        {"073", 0x24, "Courier New Bold", 3, "left"},
        {"073", 0x26, "Courier New Bold", 3, "right"},
        {"WWWWWWWWWWWWWWWWWWWW", 0x25, "Courier New Bold", 3, "longer than its box"},
        // OCR-A at this height is wider than 60 / 12 pixels a character: the
        // declared twelve characters are narrowed to fit, and the full stops
        // at both ends (ink inside their cells) show whole.
        {".8888888888.", 0x25, "OCR-A BT", 12, "as long as declared"},
    };
    constexpr int BOX_X = 20, BOX_Y = 10, BOX_W = 60, BOX_H = 14;
    constexpr int SLACK_PX = 3;   // side bearings of the outer glyphs
    Renderer r;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ElementView s = element(ElementKind::String, 0, -1, BOX_X, BOX_Y, nullptr);
        s.text = c.text;
        s.font = c.font;
        s.font_weight = 400;
        s.format = c.format;
        s.max_chars = c.max_chars;
        s.width = BOX_W;
        s.height = BOX_H;
        s.foreground = 0x0000ff;   // 0x00BBGGRR: red
        ElementView frame = element(ElementKind::String, 1, 0, 0, 0, nullptr);
        frame.width = 100;   // makes the picture 100 x 30 around the box
        frame.height = 30;
        const Picture p = r.render({frame, s});
        const Ink k = ink(p);
        ASSERT_GT(k.count, 10) << "no text drawn";
        EXPECT_GE(k.x0, BOX_X);
        EXPECT_LT(k.x1, BOX_X + BOX_W);
        EXPECT_GE(k.y0, BOX_Y);
        EXPECT_LT(k.y1, BOX_Y + BOX_H);
        const double centre = (k.x0 + k.x1 + 1) / 2.0;
        switch (c.format & 3) {
        case 1: EXPECT_NEAR(centre, BOX_X + BOX_W / 2.0, SLACK_PX); break;
        case 0: EXPECT_LE(k.x0, BOX_X + SLACK_PX); break;
        case 2: EXPECT_GE(k.x1, BOX_X + BOX_W - 1 - SLACK_PX); break;
        }
        if (std::string(c.text).size() > static_cast<size_t>(c.max_chars)) {
            EXPECT_EQ(k.x0, BOX_X) << "cut at the left edge";
            EXPECT_EQ(k.x1, BOX_X + BOX_W - 1) << "cut at the right edge";
        } else if (c.max_chars > 3) {
            EXPECT_GT(k.x0, BOX_X) << "first character cut";
            EXPECT_LT(k.x1, BOX_X + BOX_W - 1) << "last character cut";
        }
        // Every drawn pixel is the foreground red (blended at the edges).
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const uint32_t v = p.argb(x, y);
                if (v >> 24) {
                    ASSERT_EQ(v & 0x00ffff, 0u) << "not red at " << x << "," << y;
                }
            }
    }
}

TEST(Renderer, OneFontAtSeveralSizesDrawsEachAsAlone) {
    // Three lines in one font at three sizes (the last narrowed to its
    // declared characters). A renderer keeps what it loaded of a font between
    // pictures; drawn one after the other, in changing orders and with
    // characters new to a size, each line must look as a fresh renderer draws
    // it on its own.
    struct Line {
        int y, height, max_chars;
    } lines[] = {{0, 10, 0}, {12, 18, 0}, {32, 14, 12}};
    constexpr int BOX_W = 80, PICTURE_H = 48;
    auto view = [&](int i, const char* text) {
        ElementView s = element(ElementKind::String, i + 1, 0, 0, lines[i].y, nullptr);
        s.text = text;
        s.font = "OCR-A BT";
        s.font_weight = 400;
        s.max_chars = lines[i].max_chars;
        s.width = BOX_W;
        s.height = lines[i].height;
        s.foreground = 0xffffff;
        return s;
    };
    ElementView frame = element(ElementKind::String, 0, -1, 0, 0, nullptr);
    frame.width = BOX_W;
    frame.height = PICTURE_H;
    auto rows_equal = [](const Picture& a, const Picture& b, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.argb(x, y) != b.argb(x, y)) return false;
        return true;
    };
    struct Pass {
        std::vector<int> order;
        const char* text;
    } passes[] = {{{0, 1, 2}, "ABC 123"}, {{2, 1, 0}, "ABC 123"}, {{1, 0, 2}, "XYZ.789"}, {{0, 2, 1}, "ABXY27"}};
    Renderer shared;
    for (const auto& pass : passes) {
        std::vector<ElementView> views = {frame};
        for (int i : pass.order) views.push_back(view(i, pass.text));
        const Picture together = shared.render(views);
        for (int i = 0; i < 3; ++i) {
            Renderer fresh;
            const Picture alone = fresh.render({frame, view(i, pass.text)});
            ASSERT_GT(ink(alone).count, 10) << "no text drawn";
            EXPECT_TRUE(rows_equal(together, alone, lines[i].y, lines[i].y + lines[i].height))
                << "line " << i << " of \"" << pass.text << "\"";
        }
    }
}

TEST(Renderer, WritesPngThatReadsBack) {
    Picture p{2, 1, {255, 0, 0, 255, 0, 0, 0, 0}};
    const std::string path = (std::filesystem::temp_directory_path() / "render_test_2x1.png").string();
    std::string error;
    ASSERT_TRUE(render::write_png(path, p, &error)) << error;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(img.width, 2u);
    EXPECT_EQ(img.height, 1u);
    EXPECT_EQ(back, p.rgba);
    std::remove(path.c_str());

    EXPECT_FALSE(render::write_png("/nonexistent-folder/x.png", p, &error));
    EXPECT_NE(error.find("x.png"), std::string::npos);
    EXPECT_FALSE(render::write_png(path, Picture{}, &error)) << "a picture without pixels";
}

TEST(RenderedGauges, CduShowsTheStripUntilToggledThenTheFullFace) {
    Host host;
    host.set_bitmap_source_factory(platform::module_bitmaps);
    Gauge& g = host.load(CORVANE_MODULE);
    host.frame();
    Renderer r;
    Picture p = r.render(g);
    ASSERT_EQ(p.width, 397);
    ASSERT_EQ(p.height, 382);
    EXPECT_EQ(p.argb(240, 120) >> 24, 0u) << "the face shows while the strip is up";
    EXPECT_EQ(p.argb(60, 340) >> 24, 0u) << "above the strip";
    EXPECT_EQ(p.argb(60, 346) >> 24, 255u) << "the strip";

    g.press(*g.area_index("TOGGLE"));
    host.frame();
    p = r.render(g);
    EXPECT_EQ(p.argb(240, 120) >> 24, 255u) << "no face after the toggle";
    // The glass is dark, the text lines on it are not: the screen shows text.
    int lit = 0;
    for (int y = 25; y < 221; ++y)
        for (int x = 130; x < 350; ++x) lit += luminance(p.argb(x, y)) > 60;
    EXPECT_GT(lit, 50);
}

TEST(RenderedGauges, EngineDisplayNeedlePointsAtTheTopScalePoint) {
    Host host;
    host.set_bitmap_source_factory(platform::module_bitmaps);
    host.variables().set(0x88, 17365);   // engine 1 N1 at the top of its scale
    Gauge& g = host.load(PELORIN_MODULE);
    host.frame();
    Renderer r;
    const Picture p = r.render(g);
    ASSERT_EQ(p.width, 266);
    ASSERT_EQ(p.height, 249);
    // From the pivot (50, 36) towards (80, 31): the needle's white 15 pixels out.
    const double len = std::hypot(30.0, -5.0);
    const int x = int(std::lround(50 + 30.0 / len * 15)), y = int(std::lround(36 - 5.0 / len * 15));
    EXPECT_GT(luminance(p.argb(x, y)), 150) << x << "," << y;
    // ...and not towards the 0 point (27, 52).
    const double len0 = std::hypot(-23.0, 16.0);
    EXPECT_LT(luminance(p.argb(int(std::lround(50 - 23.0 / len0 * 15)), int(std::lround(36 + 16.0 / len0 * 15)))), 60);
}
