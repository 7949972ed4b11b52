// Drawing core of the artwork generator: a true-colour canvas with
// anti-aliased shapes and FreeType text, reduced at the end to the 8-bit
// palette bitmaps that the panel system loads.
//
// Everything here is deterministic: shapes are covered by a fixed 4 x 4
// supersampling grid, text comes from fixed font files found through
// fontconfig, and the palette reduction sorts and splits colours in a fixed
// order. The same sources therefore always give byte-identical bitmaps.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace artwork {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(Rgb, Rgb) = default;
};

// Pure black is the transparent colour of every overlay bitmap.
constexpr Rgb BLACK{0, 0, 0};

Rgb mix(Rgb a, Rgb b, double t);   // t = 0 gives a, 1 gives b

class Canvas {
public:
    Canvas(int width, int height, Rgb fill = BLACK);

    int width() const { return w_; }
    int height() const { return h_; }
    Rgb at(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
    void set(int x, int y, Rgb c);
    // Blends c over the pixel with coverage a (0..1); outside pixels are ignored.
    void blend(int x, int y, Rgb c, double a);

    // Fills every pixel of the box [x0, x1) x [y0, y1) by its coverage of
    // `inside` (sampled 4 x 4 per pixel, sample points in pixel space where
    // pixel (x, y) spans [x, x+1) x [y, y+1)), in the colour `colour` gives
    // for the pixel centre.
    void fill(double x0, double y0, double x1, double y1,
              const std::function<bool(double, double)>& inside,
              const std::function<Rgb(double, double)>& colour);
    void fill(double x0, double y0, double x1, double y1,
              const std::function<bool(double, double)>& inside, Rgb colour);

    // Copies a part of another canvas onto this one at (dx, dy).
    void paste(const Canvas& from, int sx, int sy, int w, int h, int dx, int dy);

private:
    int w_, h_;
    std::vector<Rgb> px_;
};

// --- shapes (all coordinates in pixel space, edges on pixel borders) -------

// Rounded rectangle [x, x+w) x [y, y+h) with corner radius r.
void rounded_rect(Canvas&, double x, double y, double w, double h, double r, Rgb);
void rounded_rect(Canvas&, double x, double y, double w, double h, double r,
                  const std::function<Rgb(double, double)>& colour);
void rect(Canvas&, int x, int y, int w, int h, Rgb);               // exact, no blending
void frame(Canvas&, int x, int y, int w, int h, int thickness, Rgb); // exact outline
void line(Canvas&, double x0, double y0, double x1, double y1, double width, Rgb);
void disc(Canvas&, double cx, double cy, double r, Rgb);
void ring(Canvas&, double cx, double cy, double r0, double r1, Rgb);
// Band between radii r0 and r1 from angle a0 to a1 (degrees, counter-clockwise
// from east with y pointing up, as a dial is read), square ends.
void arc(Canvas&, double cx, double cy, double r0, double r1, double a0, double a1, Rgb);
void triangle(Canvas&, double ax, double ay, double bx, double by,
              double cx, double cy, Rgb);

// --- text -------------------------------------------------------------------

// A font face found through fontconfig by its family and style, e.g.
// ("Liberation Sans", "Bold"). The generator refuses to run when fontconfig
// can only offer a substitute: another face would change every bitmap.
class Font {
public:
    Font(const std::string& family, const std::string& style);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    struct Extent {
        int left = 0, top = 0, right = 0, bottom = 0; // ink box relative to pen and baseline
        int advance = 0;
    };
    Extent measure(std::string_view utf8, int pixels);
    // Draws with the pen at (x, baseline).
    void draw(Canvas&, std::string_view utf8, int pixels, int x, int baseline, Rgb);
    // Centres the ink of the text on (cx, cy), rounded to whole pixels so the
    // glyphs stay as crisp as their hinting made them.
    void draw_centred(Canvas&, std::string_view utf8, int pixels, double cx, double cy, Rgb);
    // Left edge of the ink at x, ink vertically centred on cy.
    void draw_left(Canvas&, std::string_view utf8, int pixels, int x, double cy, Rgb);

private:
    void* face_ = nullptr;   // FT_Face
    std::string file_;
};

// --- output -----------------------------------------------------------------

// A bitmap in its stored form: one palette index per pixel, rows top-down.
struct IndexedImage {
    int width = 0, height = 0;
    std::vector<Rgb> palette;           // at most 256 entries
    std::vector<uint8_t> index;         // width * height
    Canvas to_canvas() const;
};

// Reduces a canvas to at most 256 colours. Pure black, where present, keeps
// palette index 0 and its exact value, and no other colour is ever mapped to
// it: on overlay bitmaps pure black means "transparent", so a dark edge pixel
// that turned black would punch a hole.
IndexedImage quantise(const Canvas&);

// Writes an uncompressed 8-bit BMP: file header, BITMAPINFOHEADER, a full
// 256-entry palette, rows bottom-up, each padded to a multiple of 4 bytes.
std::vector<uint8_t> encode_bmp(const IndexedImage&);

}  // namespace artwork
