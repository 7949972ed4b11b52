#include "panelhost/render/render.h"
#include "resources/imaging/font_lookup.h"
#include "resources/imaging/png_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace panelhost::render {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int NEEDLE_SAMPLES = 4;   // supersampling grid per pixel side for needles

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // [x0, x1) x [y0, y1)
};

// Blends colour (r, g, b) with coverage a over the pixel. A transparent pixel
// takes the colour with alpha a.
void blend(Picture& p, int x, int y, uint8_t r, uint8_t g, uint8_t b, double a) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height || a <= 0) return;
    uint8_t* d = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
    if (a >= 1.0 || d[3] == 0) {
        d[0] = r, d[1] = g, d[2] = b;
        d[3] = static_cast<uint8_t>(std::max<double>(d[3], std::lround(a * 255)));
        return;
    }
    auto mix = [a](uint8_t from, uint8_t to) { return static_cast<uint8_t>(std::lround(from + (to - from) * a)); };
    d[0] = mix(d[0], r), d[1] = mix(d[1], g), d[2] = mix(d[2], b);
    d[3] = static_cast<uint8_t>(std::lround(d[3] + (255 - d[3]) * a));
}

// Extent an element covers, for sizing a picture without a root bitmap.
Box extent(const ElementView& e) {
    Box b{e.x, e.y, e.x, e.y};
    if (e.kind == ElementKind::String) {
        b.x1 = e.x + std::max(0, e.width);
        b.y1 = e.y + std::max(0, e.height);
    } else if (e.image && e.image->bitmap) {
        const Bitmap& bm = *e.image->bitmap;
        if (e.kind == ElementKind::Needle) {
            const int r = bm.width + bm.height;
            b = {e.x - r, e.y - r, e.x + r, e.y + r};
        } else {
            b.x1 = e.x + bm.width;
            b.y1 = e.y + bm.height;
        }
    }
    return b;
}

// Clipped to the picture once, then copied row by row, a pixel as one 32-bit
// word. The picture's pixels drawn take alpha 255 whatever the
// bitmap's alpha was; a bitmap drawn transparent leaves the picture where its
// alpha is 0.
void draw_bitmap(Picture& p, const Bitmap& bm, int x, int y, bool opaque) {
    constexpr uint32_t ALPHA = std::endian::native == std::endian::little ? 0xff000000u : 0x000000ffu;
    const int col0 = std::max(0, -x), col1 = std::min(bm.width, p.width - x);
    const int row0 = std::max(0, -y), row1 = std::min(bm.height, p.height - y);
    if (col1 <= col0) return;
    const size_t count = static_cast<size_t>(col1 - col0);
    for (int row = row0; row < row1; ++row) {
        const uint8_t* s = &bm.rgba[(static_cast<size_t>(row) * bm.width + col0) * 4];
        uint8_t* d = &p.rgba[(static_cast<size_t>(y + row) * p.width + x + col0) * 4];
        if (opaque) {
            for (size_t i = 0; i < count; ++i) {
                uint32_t pixel;
                std::memcpy(&pixel, s + 4 * i, 4);
                pixel |= ALPHA;
                std::memcpy(d + 4 * i, &pixel, 4);
            }
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            uint32_t pixel;
            std::memcpy(&pixel, s + 4 * i, 4);
            if (!(pixel & ALPHA)) continue;
            pixel |= ALPHA;
            std::memcpy(d + 4 * i, &pixel, 4);
        }
    }
}

// Needle bitmap turned about the pivot: the bitmap's left end, at half its
// height, lies on the pivot, and its length points along `degrees`.
void draw_needle(Picture& p, const Bitmap& bm, double pivot_x, double pivot_y, double degrees) {
    const double a = degrees * PI / 180.0;
    const double ux = std::cos(a), uy = -std::sin(a);   // along the needle, screen y down
    const double vx = -uy, vy = ux;                      // across it
    // Only pixels with a sample inside the turned rectangle get ink: its
    // corners bound them (a sample lies within one pixel of its pixel's
    // corner), inside the square of the needle's reach about the pivot.
    double min_x = pivot_x, max_x = pivot_x, min_y = pivot_y, max_y = pivot_y;
    for (double along : {0.0, double(bm.width)})
        for (double across : {0.0, double(bm.height)}) {
            const double off = across - bm.height / 2.0;
            const double cx = pivot_x + along * ux + off * vx, cy = pivot_y + along * uy + off * vy;
            min_x = std::min(min_x, cx), max_x = std::max(max_x, cx);
            min_y = std::min(min_y, cy), max_y = std::max(max_y, cy);
        }
    const int reach = bm.width + bm.height + 1;
    const int x0 = std::max(static_cast<int>(pivot_x) - reach, static_cast<int>(std::floor(min_x)) - 1);
    const int x1 = std::min(static_cast<int>(pivot_x) + reach, static_cast<int>(std::ceil(max_x)) + 1);
    const int y0 = std::max(static_cast<int>(pivot_y) - reach, static_cast<int>(std::floor(min_y)) - 1);
    const int y1 = std::min(static_cast<int>(pivot_y) + reach, static_cast<int>(std::ceil(max_y)) + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            int hits = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < NEEDLE_SAMPLES; ++sy)
                for (int sx = 0; sx < NEEDLE_SAMPLES; ++sx) {
                    const double dx = x + (sx + 0.5) / NEEDLE_SAMPLES - pivot_x;
                    const double dy = y + (sy + 0.5) / NEEDLE_SAMPLES - pivot_y;
                    const double along = dx * ux + dy * uy;
                    const double across = dx * vx + dy * vy + bm.height / 2.0;
                    if (along < 0 || across < 0 || along >= bm.width || across >= bm.height) continue;
                    const uint8_t* s = &bm.rgba[(static_cast<size_t>(across) * bm.width +
                                                 static_cast<size_t>(along)) * 4];
                    if (s[3] == 0) continue;
                    ++hits, r += s[0], g += s[1], b += s[2];
                }
            if (hits)
                blend(p, x, y, static_cast<uint8_t>(r / hits), static_cast<uint8_t>(g / hits),
                      static_cast<uint8_t>(b / hits), double(hits) / (NEEDLE_SAMPLES * NEEDLE_SAMPLES));
        }
}

} // namespace

uint32_t Picture::argb(int x, int y) const {
    const uint8_t* d = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return uint32_t(d[3]) << 24 | uint32_t(d[0]) << 16 | uint32_t(d[1]) << 8 | d[2];
}

// ---------------------------------------------------------------------------
// Fonts

namespace {

// One face at the size a string element asks for (its cell height, and its
// box width over its declared characters), with the glyphs drawn at that size
// so far. FreeType's face holds one size at a time and renders a glyph on
// every load, which was most of a repaint: glyphs are loaded once per size and
// character and kept for the renderer's lifetime.
struct SizedFace {
    FT_F26Dot6 width26 = 0, height26 = 0;   // character size set on the face, 1/64 pixel
    double ascent = 0;                      // pixels above the baseline of the cell

    struct Glyph {
        bool loaded = false;
        bool measured = false;    // loaded unrendered: its advance counts for the line's width
        long measure_advance = 0; // 16.16 pixels
        bool rendered = false;    // rendered: drawn and moves the pen
        long advance = 0;         // 16.16 pixels
        int left = 0, top = 0;    // bitmap offset from the pen on the baseline, pixels
        int width = 0, rows = 0;
        std::vector<uint8_t> coverage;   // width x rows, 0..255
    };
    std::array<Glyph, 256> glyphs;   // by Latin-1 byte
};

} // namespace

struct Renderer::Fonts {
    FT_Library library = nullptr;
    std::map<std::string, FT_Face> faces;   // by element font name (and weight); null: none found
    // Sizes of the faces above: face, cell height, box width, declared characters.
    std::map<std::tuple<FT_Face, int, int, int>, std::unique_ptr<SizedFace>> sized;

    Fonts() {
        if (FT_Init_FreeType(&library)) library = nullptr;
    }
    ~Fonts() {
        for (auto& [name, face] : faces)
            if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    // The family and style standing in for a Windows font name.
    static std::pair<std::string, std::string> stand_in(const std::string& name, int weight) {
        std::string lower;
        for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.rfind("ocr-a", 0) == 0 || lower.rfind("ocr a", 0) == 0) return {"OCRA", "Medium"};
        const bool bold = weight >= 700 || lower.find("bold") != std::string::npos;
        return {"Liberation Mono", bold ? "Bold" : "Regular"};
    }

    FT_Face face(const std::string& name, int weight) {
        const std::string key = name + "/" + std::to_string(weight);
        auto it = faces.find(key);
        if (it != faces.end()) return it->second;
        FT_Face face = nullptr;
        const auto [family, style] = stand_in(name, weight);
        const auto match = imaging::find_font(family, style);
        if (library && match && !match->file.empty() &&
            FT_New_Face(library, match->file.c_str(), match->index, &face))
            face = nullptr;
        faces[key] = face;
        return face;
    }
};

namespace {

// Sets the face so that its Windows cell (ascent + descent) is `cell` pixels,
// as a font made for a cell height of the element's height; gives the ascent.
// With `max_chars`, a face whose characters are wider than width / max_chars
// is narrowed to that width, so a line of the declared length fits its box.
// The size chosen is left in `sized`.
void size_for_cell(FT_Face face, int cell, int width, int max_chars, SizedFace& sized) {
    double ascent_units = face->ascender, descent_units = -face->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent_units = os2->usWinAscent;
        descent_units = os2->usWinDescent;
    }
    const double units = std::max(1.0, ascent_units + descent_units);
    const double em = cell * face->units_per_EM / units;
    const auto em26 = static_cast<FT_F26Dot6>(std::lround(em * 64));
    sized.width26 = sized.height26 = em26;
    FT_Set_Char_Size(face, em26, em26, 72, 72);
    if (max_chars > 0 && !FT_Load_Char(face, '0', FT_LOAD_NO_HINTING)) {
        const double natural = face->glyph->advance.x / 64.0;   // pixels per character
        const double room = double(width) / max_chars;
        if (natural > room && natural > 0) {
            sized.width26 = static_cast<FT_F26Dot6>(std::lround(em * room / natural * 64));
            FT_Set_Char_Size(face, sized.width26, em26, 72, 72);
        }
    }
    sized.ascent = ascent_units * em / face->units_per_EM;
}

// The glyph of a Latin-1 byte at this size, loaded (and the face set to the
// size) on first use.
const SizedFace::Glyph& glyph(FT_Face face, SizedFace& sized, unsigned char c) {
    SizedFace::Glyph& g = sized.glyphs[c];
    if (g.loaded) return g;
    g.loaded = true;
    FT_Set_Char_Size(face, sized.width26, sized.height26, 72, 72);
    if (!FT_Load_Char(face, c, FT_LOAD_DEFAULT)) {
        g.measured = true;
        g.measure_advance = face->glyph->linearHoriAdvance;
    }
    if (!FT_Load_Char(face, c, FT_LOAD_RENDER)) {
        const FT_GlyphSlot gl = face->glyph;
        g.rendered = true;
        g.advance = gl->linearHoriAdvance;
        g.left = gl->bitmap_left;
        g.top = gl->bitmap_top;
        g.width = static_cast<int>(gl->bitmap.width);
        g.rows = static_cast<int>(gl->bitmap.rows);
        g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
        for (int row = 0; row < g.rows; ++row)
            for (int col = 0; col < g.width; ++col)
                g.coverage[static_cast<size_t>(row) * g.width + col] = gl->bitmap.buffer[row * gl->bitmap.pitch + col];
    }
    return g;
}

void draw_text(Picture& p, FT_Face face, SizedFace& sized, const ElementView& e) {
    // The pen moves by the unhinted advances (16.16 pixels), so a line is as
    // wide as its characters' design widths, not wider by each glyph's
    // rounding; the glyphs themselves are hinted and placed on whole pixels.
    long width26 = 0;
    for (unsigned char c : e.text)   // bytes as Latin-1
        if (const SizedFace::Glyph& g = glyph(face, sized, c); g.measured) width26 += g.measure_advance >> 10;
    const int width = static_cast<int>((width26 + 32) >> 6);

    int pen = e.x;
    if (e.format & TEXT_CENTRE) pen = e.x + (e.width - width) / 2;
    else if (e.format & TEXT_RIGHT) pen = e.x + e.width - width;
    // The cell fills the box's height, so top, centred and bottom alignment
    // all put it at the top of the box.
    const int baseline = e.y + static_cast<int>(std::lround(sized.ascent));

    const uint8_t r = e.foreground & 0xff, g = (e.foreground >> 8) & 0xff, b = (e.foreground >> 16) & 0xff;
    // The box, and the picture, cut the glyphs.
    const Box clip{std::max(e.x, 0), std::max(e.y, 0), std::min(e.x + e.width, p.width),
                   std::min(e.y + e.height, p.height)};
    long pen26 = static_cast<long>(pen) * 64;
    for (unsigned char c : e.text) {
        const SizedFace::Glyph& gl = glyph(face, sized, c);
        if (!gl.rendered) continue;
        const int gx = static_cast<int>((pen26 + 32) >> 6) + gl.left;
        const int gy = baseline - gl.top;
        const int col0 = std::max(0, clip.x0 - gx), col1 = std::min(gl.width, clip.x1 - gx);
        const int row0 = std::max(0, clip.y0 - gy), row1 = std::min(gl.rows, clip.y1 - gy);
        for (int row = row0; row < row1; ++row) {
            const uint8_t* cover = &gl.coverage[static_cast<size_t>(row) * gl.width];
            for (int col = col0; col < col1; ++col)
                if (const uint8_t a = cover[col]) blend(p, gx + col, gy + row, r, g, b, a / 255.0);
        }
        pen26 += gl.advance >> 10;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Composition

Renderer::Renderer() : fonts_(std::make_unique<Fonts>()) {}
Renderer::~Renderer() = default;

double Renderer::needle_angle(int pivot_x, int pivot_y, const std::vector<ScalePointView>& scale, double value) {
    if (scale.empty()) return 0.0;
    auto angle_of = [&](const ScalePointView& s) {
        return std::atan2(double(pivot_y - s.y), double(s.x - pivot_x)) * 180.0 / PI;
    };
    if (scale.size() == 1) return angle_of(scale[0]);
    // Beyond the table the needle rests on the nearer end point.
    const bool rising = scale.back().value >= scale.front().value;
    const ScalePointView& low = rising ? scale.front() : scale.back();
    const ScalePointView& high = rising ? scale.back() : scale.front();
    if (!(value > low.value)) return angle_of(low);   // NaN rests at the low end too
    if (value >= high.value) return angle_of(high);
    for (size_t i = 0; i + 1 < scale.size(); ++i) {
        const ScalePointView& a = scale[i];
        const ScalePointView& b = scale[i + 1];
        const double lo = std::min(a.value, b.value), hi = std::max(a.value, b.value);
        if (value < lo || value > hi || hi == lo) continue;
        const double t = (value - a.value) / (b.value - a.value);
        const double a0 = angle_of(a);
        double turn = angle_of(b) - a0;   // the shorter way round
        while (turn > 180.0) turn -= 360.0;
        while (turn <= -180.0) turn += 360.0;
        return a0 + turn * t;
    }
    return angle_of(low);
}

Picture Renderer::render(const Gauge& gauge) { return render(gauge.elements()); }

Picture Renderer::render(const std::vector<ElementView>& elements) {
    Picture p;
    const ElementView* root = elements.empty() ? nullptr : &elements.front();
    if (root && root->kind == ElementKind::StaticImage && root->image && root->image->bitmap) {
        p.width = root->image->bitmap->width;
        p.height = root->image->bitmap->height;
    } else {
        for (const ElementView& e : elements) {
            const Box b = extent(e);
            p.width = std::max(p.width, b.x1);
            p.height = std::max(p.height, b.y1);
        }
    }
    p.width = std::max(p.width, 1);
    p.height = std::max(p.height, 1);
    p.rgba.assign(static_cast<size_t>(p.width) * p.height * 4, 0);

    for (const ElementView& e : elements) {
        if (e.hidden) continue;
        const Bitmap* bm = e.image && e.image->bitmap ? &*e.image->bitmap : nullptr;
        switch (e.kind) {
        case ElementKind::StaticImage:
            if (bm) draw_bitmap(p, *bm, e.x, e.y, e.parent < 0);
            break;
        case ElementKind::Icon:
            if (bm) draw_bitmap(p, *bm, e.x, e.y, false);
            break;
        case ElementKind::Needle:
            if (bm && !e.scale.empty())
                draw_needle(p, *bm, e.x + 0.5, e.y + 0.5, needle_angle(e.x, e.y, e.scale, e.needle_value));
            break;
        case ElementKind::String:
            if (e.text.empty() || e.height <= 0 || e.width <= 0) break;
            if (FT_Face face = fonts_->face(e.font, e.font_weight)) {
                auto& sized = fonts_->sized[{face, e.height, e.width, e.max_chars}];
                if (!sized) {
                    sized = std::make_unique<SizedFace>();
                    size_for_cell(face, e.height, e.width, e.max_chars, *sized);
                }
                draw_text(p, face, *sized, e);
            }
            break;
        default:
            break;
        }
    }
    return p;
}

// ---------------------------------------------------------------------------
// PNG

bool write_png(const std::string& path, const Picture& picture, std::string* error) {
    return imaging::write_png(path, picture.width, picture.height, picture.rgba, error);
}

} // namespace panelhost::render
