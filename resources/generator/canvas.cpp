#include "canvas.h"

#include "resources/imaging/font_lookup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace artwork {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int SAMPLES = 4;   // supersampling grid per pixel side

uint8_t clamp_byte(double v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

}  // namespace

Rgb mix(Rgb a, Rgb b, double t) {
    return {clamp_byte(a.r + (b.r - a.r) * t), clamp_byte(a.g + (b.g - a.g) * t),
            clamp_byte(a.b + (b.b - a.b) * t)};
}

// ---------------------------------------------------------------------------
// Canvas

Canvas::Canvas(int width, int height, Rgb fill)
    : w_(width), h_(height), px_(static_cast<size_t>(width) * height, fill) {}

void Canvas::set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<size_t>(y) * w_ + x] = c;
}

void Canvas::blend(int x, int y, Rgb c, double a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0.0) return;
    Rgb& p = px_[static_cast<size_t>(y) * w_ + x];
    p = a >= 1.0 ? c : mix(p, c, a);
}

void Canvas::fill(double x0, double y0, double x1, double y1,
                  const std::function<bool(double, double)>& inside,
                  const std::function<Rgb(double, double)>& colour) {
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(w_, static_cast<int>(std::ceil(x1)));
    const int iy1 = std::min(h_, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < SAMPLES; ++sy)
                for (int sx = 0; sx < SAMPLES; ++sx)
                    hits += inside(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES);
            if (hits) blend(x, y, colour(x + 0.5, y + 0.5), double(hits) / (SAMPLES * SAMPLES));
        }
    }
}

void Canvas::fill(double x0, double y0, double x1, double y1,
                  const std::function<bool(double, double)>& inside, Rgb c) {
    fill(x0, y0, x1, y1, inside, [c](double, double) { return c; });
}

void Canvas::paste(const Canvas& from, int sx, int sy, int w, int h, int dx, int dy) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (sx + x < from.width() && sy + y < from.height())
                set(dx + x, dy + y, from.at(sx + x, sy + y));
}

// ---------------------------------------------------------------------------
// Shapes

namespace {

bool in_rounded(double px, double py, double x, double y, double w, double h, double r) {
    if (px < x || py < y || px >= x + w || py >= y + h) return false;
    const double cx = std::clamp(px, x + r, x + w - r);
    const double cy = std::clamp(py, y + r, y + h - r);
    const double dx = px - cx, dy = py - cy;
    return dx * dx + dy * dy <= r * r;
}

}  // namespace

void rounded_rect(Canvas& c, double x, double y, double w, double h, double r,
                  const std::function<Rgb(double, double)>& colour) {
    c.fill(x, y, x + w, y + h,
           [=](double px, double py) { return in_rounded(px, py, x, y, w, h, r); }, colour);
}

void rounded_rect(Canvas& c, double x, double y, double w, double h, double r, Rgb col) {
    rounded_rect(c, x, y, w, h, r, [col](double, double) { return col; });
}

void rect(Canvas& c, int x, int y, int w, int h, Rgb col) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) c.set(i, j, col);
}

void frame(Canvas& c, int x, int y, int w, int h, int t, Rgb col) {
    rect(c, x, y, w, t, col);
    rect(c, x, y + h - t, w, t, col);
    rect(c, x, y, t, h, col);
    rect(c, x + w - t, y, t, h, col);
}

void line(Canvas& c, double x0, double y0, double x1, double y1, double width, Rgb col) {
    const double half = width / 2.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    c.fill(std::min(x0, x1) - half - 1, std::min(y0, y1) - half - 1,
           std::max(x0, x1) + half + 1, std::max(y0, y1) + half + 1,
           [=](double px, double py) {
               double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0.0;
               t = std::clamp(t, 0.0, 1.0);
               const double ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
               return ex * ex + ey * ey <= half * half;
           },
           col);
}

void disc(Canvas& c, double cx, double cy, double r, Rgb col) {
    c.fill(cx - r, cy - r, cx + r, cy + r,
           [=](double px, double py) {
               return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
           },
           col);
}

void ring(Canvas& c, double cx, double cy, double r0, double r1, Rgb col) {
    c.fill(cx - r1, cy - r1, cx + r1, cy + r1,
           [=](double px, double py) {
               const double d2 = (px - cx) * (px - cx) + (py - cy) * (py - cy);
               return d2 >= r0 * r0 && d2 <= r1 * r1;
           },
           col);
}

void arc(Canvas& c, double cx, double cy, double r0, double r1, double a0, double a1, Rgb col) {
    const double lo = std::min(a0, a1), hi = std::max(a0, a1);
    c.fill(cx - r1, cy - r1, cx + r1, cy + r1,
           [=](double px, double py) {
               const double dx = px - cx, dy = cy - py;   // y up
               const double d2 = dx * dx + dy * dy;
               if (d2 < r0 * r0 || d2 > r1 * r1) return false;
               double a = std::atan2(dy, dx) * 180.0 / PI;
               // Bring the angle into [lo, lo + 360).
               while (a < lo) a += 360.0;
               while (a >= lo + 360.0) a -= 360.0;
               return a <= hi;
           },
           col);
}

void triangle(Canvas& c, double ax, double ay, double bx, double by, double cx, double cy,
              Rgb col) {
    auto edge = [](double x0, double y0, double x1, double y1, double px, double py) {
        return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
    };
    c.fill(std::min({ax, bx, cx}), std::min({ay, by, cy}), std::max({ax, bx, cx}),
           std::max({ay, by, cy}),
           [=](double px, double py) {
               const double e0 = edge(ax, ay, bx, by, px, py);
               const double e1 = edge(bx, by, cx, cy, px, py);
               const double e2 = edge(cx, cy, ax, ay, px, py);
               return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
           },
           col);
}

// ---------------------------------------------------------------------------
// Fonts

namespace {

FT_Library freetype() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l)) throw std::runtime_error("FreeType does not start");
        return l;
    }();
    return lib;
}

// Decodes UTF-8 (the legends use ASCII and the degree sign).
std::vector<uint32_t> code_points(std::string_view s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b);
            i += 1;
        } else if ((b & 0xe0) == 0xc0 && i + 1 < s.size()) {
            out.push_back(((b & 0x1fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3fu));
            i += 2;
        } else {
            throw std::runtime_error("legend text is not two-byte UTF-8");
        }
    }
    return out;
}

}  // namespace

Font::Font(const std::string& family, const std::string& style) {
    const auto match = imaging::find_font(family, style);
    if (!match) throw std::runtime_error("fontconfig finds no font for " + family);
    file_ = match->file;
    if (match->family != family || match->style != style)
        throw std::runtime_error("font " + family + " " + style + " is not installed (fontconfig offers " +
                                 match->family + " " + match->style + "); install fonts-liberation");
    FT_Face face = nullptr;
    if (FT_New_Face(freetype(), file_.c_str(), match->index, &face))
        throw std::runtime_error("FreeType cannot open " + file_);
    face_ = face;
}

Font::~Font() {
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

Font::Extent Font::measure(std::string_view utf8, int pixels) {
    auto face = static_cast<FT_Face>(face_);
    FT_Set_Pixel_Sizes(face, 0, pixels);
    Extent e;
    bool first = true;
    int pen = 0;
    for (uint32_t cp : code_points(utf8)) {
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER)) throw std::runtime_error("glyph missing");
        const FT_GlyphSlot g = face->glyph;
        if (g->bitmap.width > 0 && g->bitmap.rows > 0) {
            const int l = pen + g->bitmap_left, t = -g->bitmap_top;
            const int r = l + static_cast<int>(g->bitmap.width), b = t + static_cast<int>(g->bitmap.rows);
            if (first) {
                e.left = l, e.top = t, e.right = r, e.bottom = b;
                first = false;
            } else {
                e.left = std::min(e.left, l), e.top = std::min(e.top, t);
                e.right = std::max(e.right, r), e.bottom = std::max(e.bottom, b);
            }
        }
        pen += static_cast<int>(g->advance.x >> 6);
    }
    e.advance = pen;
    return e;
}

void Font::draw(Canvas& c, std::string_view utf8, int pixels, int x, int baseline, Rgb col) {
    auto face = static_cast<FT_Face>(face_);
    FT_Set_Pixel_Sizes(face, 0, pixels);
    int pen = x;
    for (uint32_t cp : code_points(utf8)) {
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER)) throw std::runtime_error("glyph missing");
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        for (unsigned row = 0; row < bm.rows; ++row)
            for (unsigned colm = 0; colm < bm.width; ++colm) {
                const uint8_t a = bm.buffer[row * bm.pitch + colm];
                c.blend(pen + g->bitmap_left + static_cast<int>(colm),
                        baseline - g->bitmap_top + static_cast<int>(row), col, a / 255.0);
            }
        pen += static_cast<int>(g->advance.x >> 6);
    }
}

void Font::draw_centred(Canvas& c, std::string_view utf8, int pixels, double cx, double cy, Rgb col) {
    const Extent e = measure(utf8, pixels);
    const int x = static_cast<int>(std::lround(cx - (e.left + e.right) / 2.0));
    const int base = static_cast<int>(std::lround(cy - (e.top + e.bottom) / 2.0));
    draw(c, utf8, pixels, x, base, col);
}

void Font::draw_left(Canvas& c, std::string_view utf8, int pixels, int x, double cy, Rgb col) {
    const Extent e = measure(utf8, pixels);
    const int base = static_cast<int>(std::lround(cy - (e.top + e.bottom) / 2.0));
    draw(c, utf8, pixels, x - e.left, base, col);
}

// ---------------------------------------------------------------------------
// Palette reduction (median cut over the colours by pixel count)

namespace {

uint32_t pack(Rgb c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }
Rgb unpack(uint32_t v) { return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

struct ColourCount {
    Rgb c;
    uint64_t n;
};

int channel(Rgb c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

// Cuts `colours` into at most `boxes` groups, always splitting the group with
// the widest channel range (ties: the earlier group) at its pixel-weighted
// median, and returns each group's weighted mean.
std::vector<Rgb> median_cut(std::vector<ColourCount> colours, size_t boxes) {
    struct Box {
        size_t begin, end;
    };
    std::vector<Box> parts{{0, colours.size()}};
    auto widest = [&](const Box& b, int& axis) {
        int best = -1;
        for (int k = 0; k < 3; ++k) {
            int lo = 255, hi = 0;
            for (size_t i = b.begin; i < b.end; ++i) {
                lo = std::min(lo, channel(colours[i].c, k));
                hi = std::max(hi, channel(colours[i].c, k));
            }
            if (hi - lo > best) best = hi - lo, axis = k;
        }
        return best;
    };
    while (parts.size() < boxes) {
        int best_range = 0, best_axis = 0;
        size_t best = parts.size();
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].end - parts[i].begin < 2) continue;
            int axis = 0;
            const int range = widest(parts[i], axis);
            if (range > best_range) best_range = range, best_axis = axis, best = i;
        }
        if (best == parts.size()) break;
        Box b = parts[best];
        std::stable_sort(colours.begin() + b.begin, colours.begin() + b.end,
                         [&](const ColourCount& x, const ColourCount& y) {
                             const int cx = channel(x.c, best_axis), cy = channel(y.c, best_axis);
                             return cx != cy ? cx < cy : pack(x.c) < pack(y.c);
                         });
        uint64_t total = 0;
        for (size_t i = b.begin; i < b.end; ++i) total += colours[i].n;
        uint64_t run = 0;
        size_t cut = b.begin + 1;
        for (size_t i = b.begin; i < b.end - 1; ++i) {
            run += colours[i].n;
            cut = i + 1;
            if (run * 2 >= total) break;
        }
        parts[best] = {b.begin, cut};
        parts.push_back({cut, b.end});
    }
    std::vector<Rgb> out;
    for (const Box& b : parts) {
        double r = 0, g = 0, bl = 0, n = 0;
        for (size_t i = b.begin; i < b.end; ++i) {
            r += colours[i].c.r * double(colours[i].n);
            g += colours[i].c.g * double(colours[i].n);
            bl += colours[i].c.b * double(colours[i].n);
            n += double(colours[i].n);
        }
        Rgb m{clamp_byte(r / n), clamp_byte(g / n), clamp_byte(bl / n)};
        if (m == BLACK) m = {1, 1, 1};
        out.push_back(m);
    }
    return out;
}

}  // namespace

Canvas IndexedImage::to_canvas() const {
    Canvas c(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) c.set(x, y, palette[index[size_t(y) * width + x]]);
    return c;
}

IndexedImage quantise(const Canvas& c) {
    std::map<uint32_t, uint64_t> counts;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) ++counts[pack(c.at(x, y))];

    IndexedImage img;
    img.width = c.width();
    img.height = c.height();
    img.palette.push_back(BLACK);   // index 0, whether used or not
    std::vector<ColourCount> rest;
    for (auto [v, n] : counts)
        if (v != 0) rest.push_back({unpack(v), n});
    if (rest.size() <= 255) {
        for (const auto& cc : rest) img.palette.push_back(cc.c);
    } else {
        for (Rgb p : median_cut(rest, 255)) img.palette.push_back(p);
    }

    std::map<uint32_t, uint8_t> lookup;
    for (auto [v, n] : counts) {
        (void)n;
        if (v == 0) {
            lookup[v] = 0;
            continue;
        }
        const Rgb col = unpack(v);
        int best = 1;
        long best_d = -1;
        for (size_t i = 1; i < img.palette.size(); ++i) {
            const long dr = col.r - img.palette[i].r, dg = col.g - img.palette[i].g,
                       db = col.b - img.palette[i].b;
            const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            if (best_d < 0 || d < best_d) best_d = d, best = static_cast<int>(i);
        }
        lookup[v] = static_cast<uint8_t>(best);
    }
    img.index.resize(size_t(img.width) * img.height);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            img.index[size_t(y) * img.width + x] = lookup[pack(c.at(x, y))];
    return img;
}

// ---------------------------------------------------------------------------
// BMP

namespace {

void put16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> encode_bmp(const IndexedImage& img) {
    const uint32_t stride = (uint32_t(img.width) + 3u) & ~3u;
    const uint32_t header = 14 + 40 + 256 * 4;
    const uint32_t size = header + stride * uint32_t(img.height);
    std::vector<uint8_t> o;
    o.reserve(size);
    // BITMAPFILEHEADER
    o.push_back('B');
    o.push_back('M');
    put32(o, size);
    put32(o, 0);
    put32(o, header);
    // BITMAPINFOHEADER
    put32(o, 40);
    put32(o, uint32_t(img.width));
    put32(o, uint32_t(img.height));   // positive: rows stored bottom-up
    put16(o, 1);                      // planes
    put16(o, 8);                      // bits per pixel
    put32(o, 0);                      // BI_RGB, uncompressed
    put32(o, stride * uint32_t(img.height));
    put32(o, 2835);                   // 72 dots per inch
    put32(o, 2835);
    put32(o, 256);                    // colours used
    put32(o, 0);                      // all colours important
    for (size_t i = 0; i < 256; ++i) {
        const Rgb c = i < img.palette.size() ? img.palette[i] : BLACK;
        o.push_back(c.b);
        o.push_back(c.g);
        o.push_back(c.r);
        o.push_back(0);
    }
    for (int y = img.height - 1; y >= 0; --y) {
        for (int x = 0; x < img.width; ++x) o.push_back(img.index[size_t(y) * img.width + x]);
        for (uint32_t p = uint32_t(img.width); p < stride; ++p) o.push_back(0);
    }
    return o;
}

}  // namespace artwork
