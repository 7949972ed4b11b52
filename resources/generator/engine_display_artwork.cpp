// Artwork of the engine display gauge: an A320 upper engine display on black.
//
// The dials are drawn from the gauge's needle scale tables: the host turns a
// needle about its pivot towards the scale point of its value, and in between
// two points by the share of the value, so every mark here sits at the angle
// the needle takes for that value.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "artwork.h"

namespace artwork {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int BG_W = 266, BG_H = 249;

struct ScalePoint {
    double value;   // needle value (simulator units)
    int x, y;       // point of the dial face, gauge pixels
};
// A dial: its needle's pivot and scale table, engine 1 (engine 2 sits 80
// pixels to the right, pivot included).
struct Dial {
    int px, py;                      // pivot, gauge pixels
    std::array<ScalePoint, 3> scale; // value 0, middle, top
    double radius;                   // of the drawn scale arc, pixels
};
constexpr Dial N1_DIAL{50, 36, {{{0, 27, 52}, {8192, 33, 15}, {17365, 80, 31}}}, 29.5};
constexpr Dial EGT_DIAL{48, 86, {{{0, 29, 101}, {10000, 36, 66}, {20000, 72, 71}}}, 26.0};
constexpr int ENGINE_2_DX = 80;

constexpr double N1_PER_PERCENT = 163.84;  // simulator N1 units per percent
constexpr double EGT_PER_DEGREE = 19.05;   // simulator EGT units per degree Celsius

// Readout boxes round the string elements (position and size of the
// element, gauge pixels); the text itself is the gauge's.
struct Box {
    int x, y, w, h;
};
constexpr Box N1_READOUT{33, 37, 33, 14};
constexpr Box EGT_READOUT{34, 87, 33, 14};

constexpr Rgb WHITE{236, 236, 236}, CYAN{20, 214, 232}, GREEN{40, 230, 70};
constexpr Rgb AMBER{255, 190, 0}, YELLOW{250, 232, 30}, RED{240, 36, 30};
constexpr Rgb GREY{120, 124, 128}, DARK_GREY{64, 66, 70};

// Angle (degrees, counter-clockwise from east, y up) of a point seen from the pivot.
double angle_to(const Dial& d, int x, int y) {
    return std::atan2(double(d.py - y), double(x - d.px)) * 180.0 / PI;
}

// Angle the needle takes for `value`: between two scale points by the share
// of the value, turning clockwise as the value grows.
double needle_angle(const Dial& d, double value) {
    value = std::clamp(value, d.scale[0].value, d.scale[2].value);
    int seg = value <= d.scale[1].value ? 0 : 1;
    const ScalePoint& a = d.scale[seg];
    const ScalePoint& b = d.scale[seg + 1];
    double a0 = angle_to(d, a.x, a.y), a1 = angle_to(d, b.x, b.y);
    while (a1 > a0) a1 -= 360.0;   // clockwise
    return a0 + (a1 - a0) * (value - a.value) / (b.value - a.value);
}

double rad(double deg) { return deg * PI / 180.0; }

void tick(Canvas& c, const Dial& d, int dx, double value, double r0, double r1, double width, Rgb col) {
    const double a = rad(needle_angle(d, value));
    line(c, d.px + dx + 0.5 + r0 * std::cos(a), d.py + 0.5 - r0 * std::sin(a),
         d.px + dx + 0.5 + r1 * std::cos(a), d.py + 0.5 - r1 * std::sin(a), width, col);
}

void scale_label(Fonts& f, Canvas& c, const Dial& d, int dx, double value, double r,
                 const char* text) {
    const double a = rad(needle_angle(d, value));
    f.sans_bold.draw_centred(c, text, 9, d.px + dx + 0.5 + r * std::cos(a),
                             d.py + 0.5 - r * std::sin(a), WHITE);
}

// Band of the dial from value `from` clockwise to value `to`.
void dial_arc(Canvas& c, const Dial& d, int dx, double from, double to, double r0, double r1,
              Rgb col) {
    const double start = needle_angle(d, from);
    double end = needle_angle(d, to);
    while (end > start) end -= 360.0;
    while (end <= start - 360.0) end += 360.0;
    arc(c, d.px + dx + 0.5, d.py + 0.5, r0, r1, end, start, col);
}

void readout_box(Canvas& c, Box b, int dx) {
    frame(c, b.x + dx - 2, b.y - 1, b.w + 3, b.h + 2, 1, GREY);
}

void n1_dial(Fonts& f, Canvas& c, int dx) {
    const Dial& d = N1_DIAL;
    const double top = d.scale[2].value;
    const double r = d.radius;
    dial_arc(c, d, dx, 0, top, r - 1.3, r, WHITE);
    // Red arc at the top end of the scale, beyond the thrust limit.
    dial_arc(c, d, dx, 102.5 * N1_PER_PERCENT, top, r - 1.0, r + 2.5, RED);
    for (int pct : {0, 50, 100}) tick(c, d, dx, pct * N1_PER_PERCENT, r - 5.5, r, 1.5, WHITE);
    for (int pct : {25, 75}) tick(c, d, dx, pct * N1_PER_PERCENT, r - 3.5, r, 1.2, WHITE);
    // Thrust-limit mark.
    tick(c, d, dx, 98 * N1_PER_PERCENT, r + 0.5, r + 4.5, 2.0, YELLOW);
    scale_label(f, c, d, dx, 50 * N1_PER_PERCENT, r - 11.0, "5");
    scale_label(f, c, d, dx, 100 * N1_PER_PERCENT, r - 12.5, "10");
    readout_box(c, N1_READOUT, dx);
}

void egt_dial(Fonts& f, Canvas& c, int dx) {
    const Dial& d = EGT_DIAL;
    const double top = d.scale[2].value;
    const double r = d.radius;
    dial_arc(c, d, dx, 0, top, r - 1.3, r, WHITE);
    dial_arc(c, d, dx, 1040 * EGT_PER_DEGREE, top, r - 1.0, r + 2.2, RED);
    for (int deg : {0, 500, 1000}) tick(c, d, dx, deg * EGT_PER_DEGREE, r - 5.5, r, 1.5, WHITE);
    tick(c, d, dx, 950 * EGT_PER_DEGREE, r + 0.5, r + 4.0, 2.0, AMBER);
    scale_label(f, c, d, dx, 500 * EGT_PER_DEGREE, r - 10.5, "5");
    scale_label(f, c, d, dx, 1000 * EGT_PER_DEGREE, r - 11.5, "10");
    readout_box(c, EGT_READOUT, dx);
}

// Label in the column between the two engines: name in white, unit in cyan.
void centre_label(Fonts& f, Canvas& c, double cy, const char* name, const char* unit) {
    constexpr double CX = 90.5;
    f.sans_bold.draw_centred(c, name, 10, CX, cy - 5.5, WHITE);
    f.sans_bold.draw_centred(c, unit, 9, CX, cy + 5.5, CYAN);
}

Canvas draw_background(Fonts& f) {
    Canvas c(BG_W, BG_H);
    for (int dx : {0, ENGINE_2_DX}) {
        n1_dial(f, c, dx);
        egt_dial(f, c, dx);
    }
    centre_label(f, c, 24, "N1", "%");
    centre_label(f, c, 87, "EGT", "°C");
    centre_label(f, c, 122, "N2", "%");
    centre_label(f, c, 148, "F.F", "KG/M");

    // Right column: CL readout at (183, 40) and FOB readout at (202, 72).
    f.sans_bold.draw_left(c, "CL", 10, 167, 47, WHITE);
    f.sans_bold.draw_left(c, "%", 9, 227, 47, CYAN);
    f.sans_bold.draw_left(c, "FOB :", 10, 168, 79, WHITE);
    f.sans_bold.draw_left(c, "KG", 9, 245, 79, CYAN);
    // The flap indicator (176, 102, 81 x 53) brings its own picture.

    // Divider lines: engines | right column, and the memo area below.
    rect(c, 163, 6, 1, 150, DARK_GREY);
    rect(c, 4, 163, 258, 1, WHITE);
    rect(c, 168, 168, 1, 74, WHITE);

    // Memos: cabin signs on the left, APU under the PARK BRK memo's place.
    f.sans_bold.draw_left(c, "SEAT BELTS", 10, 14, 178, GREEN);
    f.sans_bold.draw_left(c, "NO SMOKING", 10, 14, 194, GREEN);
    f.sans_bold.draw_left(c, "APU AVAIL", 10, 178, 197, GREEN);
    return c;
}

// Needle, 29 x 2: a white bar; the host turns it about its left end.
Canvas draw_needle() {
    Canvas c(29, 2);
    rect(c, 0, 0, 29, 2, {250, 250, 250});
    return c;
}

// PARK BRK memo, 65 x 13: picture 0 is blank (all transparent).
Canvas draw_park_brake(Fonts& f, bool set) {
    Canvas c(65, 13);
    if (set) f.sans_bold.draw_centred(c, "PARK BRK", 11, 32.5, 6.5, GREEN);
    return c;
}

// Flap indicator, 81 x 53: the wing reference in the middle, the slat track
// (S) running down to the left, the flap track (F) down to the right, the
// surfaces in green at their positions and the configuration in cyan.
struct FlapPicture {
    int slat;            // 0 (retracted) .. 3
    int flap;            // 0 (retracted) .. 4
    const char* legend;
};
constexpr FlapPicture FLAP_PICTURES[] = {
    // slat, flap, legend
    {0, 0, "UP"},
    {2, 2, "2"},
    {2, 3, "3"},
    {3, 4, "FULL"},
};

Canvas draw_flaps(Fonts& f, const FlapPicture& p) {
    Canvas c(81, 53);
    // Wing reference: a small white wedge.
    triangle(c, 33, 9, 48, 9, 44, 15, WHITE);
    rect(c, 33, 8, 15, 1, WHITE);
    auto slat_point = [](int i) { return std::pair<double, double>{32.0 - 7.0 * i, 10.5 + 3.5 * i}; };
    auto flap_point = [](int i) { return std::pair<double, double>{49.0 + 6.5 * i, 10.5 + 3.5 * i}; };
    for (int i = 1; i <= 3; ++i) disc(c, slat_point(i).first, slat_point(i).second, 1.3, WHITE);
    for (int i = 1; i <= 4; ++i) disc(c, flap_point(i).first, flap_point(i).second, 1.3, WHITE);
    const auto [sx, sy] = slat_point(p.slat);
    const auto [fx, fy] = flap_point(p.flap);
    // Retracted surfaces lie under the wing symbol and show nothing.
    if (p.slat > 0) triangle(c, 33, 9, sx, sy - 2.5, sx, sy + 2.5, GREEN);
    if (p.flap > 0) triangle(c, 48, 9, fx, fy - 2.5, fx + 1.5, fy + 2.5, GREEN);
    f.sans_bold.draw_centred(c, "S", 9, 7, 30, WHITE);
    f.sans_bold.draw_centred(c, "F", 9, 76, 30, WHITE);
    f.sans_bold.draw_centred(c, "FLAP", 9, 40.5, 30, WHITE);
    f.sans_bold.draw_centred(c, p.legend, 11, 40.5, 44, CYAN);
    return c;
}

}  // namespace

std::vector<Bitmap> draw_engine_display_bitmaps(Fonts& f) {
    std::vector<Bitmap> out;
    out.push_back({4096, quantise(draw_background(f))});
    out.push_back({8192, quantise(draw_needle())});
    out.push_back({12288, quantise(draw_park_brake(f, false))});
    out.push_back({12291, quantise(draw_park_brake(f, true))});
    for (int i = 0; i < 4; ++i) out.push_back({16384 + 3 * i, quantise(draw_flaps(f, FLAP_PICTURES[i]))});
    return out;
}

}  // namespace artwork
