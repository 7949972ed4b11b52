// Artwork of the flight management gauge (HOV.FMC): a Boeing-style control
// and display unit with grey keys and white legends.
//
// Every key is painted exactly over the mouse area the gauge declares for it,
// so a click lands where the pilot sees the key. The legends are not in the
// face: they are the separate lit overlay (drawn at x 83 over the face), whose
// pure black pixels are transparent.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "artwork.h"

namespace artwork {

namespace {

// Gauge pixels of the face, 397 x 382.
constexpr int FACE_W = 397, FACE_H = 382;
constexpr int OVERLAY_X = 83, OVERLAY_W = 315, OVERLAY_H = 382;
constexpr int STRIP_Y = 344, STRIP_W = 135, STRIP_H = 38;
constexpr int LIGHT_X = 369, LIGHT_Y = 226, LIGHT_W = 23, LIGHT_H = 7;

// The CDU screen: text lines are set in x 130..350, y 25..221; the dark glass
// leaves a margin round them and stops short of the line-select keys.
constexpr int SCREEN_X = 119, SCREEN_Y = 18, SCREEN_W = 242, SCREEN_H = 208;
constexpr int BEZEL = 4;   // recessed frame round the glass, pixels

// A key of the face: top-left corner and size of its mouse area (gauge
// pixels) and its legend, one or two lines separated by '\n'.
struct KeySpot {
    int x, y;        // top-left corner, gauge pixels
    int w, h;        // size, pixels
    const char* legend;
};

// Keypad, 25 x 25 each, in the rows and columns of the mouse areas.
constexpr int KEY = 25;
constexpr std::array<int, 10> KEY_COLUMNS{109, 137, 165, 194, 223, 251, 281, 310, 339, 368};
constexpr std::array<int, 4> KEY_ROWS{262, 291, 320, 349};
// Legend of each keypad position, row by row; "" leaves the position empty.
constexpr const char* KEYPAD[4][10] = {
    {"1", "2", "3", "A", "B", "C", "D", "E", "F", "G"},
    {"4", "5", "6", "H", "I", "J", "K", "L", "M", "N"},
    {"7", "8", "9", "O", "P", "Q", "R", "S", "T", "U"},
    {".", "0", "SP", "V", "W", "X", "Y", "Z", "CLR", ""},
};

// Line-select keys, 24 x 18, beside the six line pairs.
constexpr int LSK_W = 24, LSK_H = 18;
constexpr int LSK_LEFT_X = 88, LSK_RIGHT_X = 370;
constexpr std::array<int, 6> LSK_ROWS{51, 80, 108, 136, 164, 191};

// Function keys, 35 x 25, one row under the screen.
constexpr int FKEY_Y = 233, FKEY_W = 35, FKEY_H = 25;
constexpr KeySpot FUNCTION_KEYS[] = {
    // x,  y,      w,      h,      legend
    {96, FKEY_Y, FKEY_W, FKEY_H, "BRT\nDIM"},
    {133, FKEY_Y, FKEY_W, FKEY_H, "RTE"},
    {170, FKEY_Y, FKEY_W, FKEY_H, "LEGS"},
    {207, FKEY_Y, FKEY_W, FKEY_H, "PROG"},
    {244, FKEY_Y, FKEY_W, FKEY_H, "POS\nREF"},
    {281, FKEY_Y, FKEY_W, FKEY_H, "PREV\nPAGE"},
    {318, FKEY_Y, FKEY_W, FKEY_H, "NEXT\nPAGE"},
    {358, FKEY_Y, FKEY_W, FKEY_H, "EXEC"},
};

// Display toggle, on the panel left of the unit.
constexpr KeySpot TOGGLE{10, 325, 70, 50, "MINI\nSTRIP"};

// Colours.
constexpr Rgb PANEL_TOP{66, 71, 76}, PANEL_BOTTOM{50, 54, 58};
constexpr Rgb BODY_TOP{52, 55, 59}, BODY_BOTTOM{38, 40, 43};
constexpr Rgb BODY_EDGE_LIGHT{92, 96, 101}, BODY_EDGE_DARK{18, 19, 21};
constexpr Rgb GLASS{9, 13, 15}, GLASS_EDGE{24, 30, 33};
constexpr Rgb BEZEL_DARK{16, 17, 19}, BEZEL_LIGHT{78, 82, 86};
constexpr Rgb KEY_TOP{112, 116, 121}, KEY_BOTTOM{88, 92, 97};
constexpr Rgb KEY_HIGHLIGHT{150, 154, 159}, KEY_SHADOW{26, 27, 29};
constexpr Rgb LEGEND{246, 246, 240};
constexpr Rgb LEGEND_UNLIT{176, 180, 184};
constexpr Rgb ANNUNCIATOR{30, 32, 30}, ANNUNCIATOR_TEXT{118, 122, 114};
constexpr Rgb SCREW{120, 124, 128}, SCREW_SLOT{40, 42, 45};
constexpr Rgb EXEC_BRIGHT{44, 200, 44}, EXEC_BRIGHT_CORE{200, 255, 180};
constexpr Rgb EXEC_DIM{62, 68, 22}, EXEC_DIM_CORE{104, 110, 44};

Rgb vertical(Rgb top, Rgb bottom, double y, double y0, double h) {
    return mix(top, bottom, std::clamp((y - y0) / h, 0.0, 1.0));
}

// A raised key filling exactly [x, x+w) x [y, y+h): dark outline, a light
// upper-left edge, a face shaded from top to bottom.
void raised_key(Canvas& c, int x, int y, int w, int h) {
    rounded_rect(c, x, y, w, h, 3.0, KEY_SHADOW);
    rounded_rect(c, x + 1, y + 1, w - 2, h - 2, 2.5, KEY_HIGHLIGHT);
    rounded_rect(c, x + 2, y + 2, w - 3, h - 3, 2.0, mix(KEY_BOTTOM, KEY_SHADOW, 0.45));
    rounded_rect(c, x + 2, y + 2, w - 4, h - 4, 2.0,
                 [=](double, double py) { return vertical(KEY_TOP, KEY_BOTTOM, py, y + 2, h - 4); });
}

void screw(Canvas& c, double cx, double cy) {
    disc(c, cx, cy + 0.6, 3.6, BODY_EDGE_DARK);
    disc(c, cx, cy, 3.3, SCREW);
    line(c, cx - 2.2, cy + 2.2, cx + 2.2, cy - 2.2, 1.1, SCREW_SLOT);
}

// One or two lines of legend centred on a key.
void legend(Fonts& f, Canvas& c, const KeySpot& k, int dx, Rgb col) {
    const std::string text = k.legend;
    const double cx = k.x - dx + k.w / 2.0, cy = k.y + k.h / 2.0;
    const auto nl = text.find('\n');
    if (nl == std::string::npos) {
        // A lone full stop is set large enough to be seen as a key legend.
        const int px = text == "." ? 22 : text.size() == 1 ? 13 : text.size() <= 3 ? 10 : 9;
        f.sans_bold.draw_centred(c, text, px, cx, cy, col);
    } else {
        f.sans_narrow_bold.draw_centred(c, text.substr(0, nl), 9, cx, cy - 5, col);
        f.sans_narrow_bold.draw_centred(c, text.substr(nl + 1), 9, cx, cy + 5, col);
    }
}

Canvas draw_face(Fonts& f) {
    Canvas c(FACE_W, FACE_H);
    // Instrument panel round the unit, with the display toggle on it.
    c.fill(0, 0, FACE_W, FACE_H, [](double, double) { return true; },
           [](double, double y) { return vertical(PANEL_TOP, PANEL_BOTTOM, y, 0, FACE_H); });
    rounded_rect(c, TOGGLE.x, TOGGLE.y, TOGGLE.w, TOGGLE.h, 5.0, KEY_SHADOW);
    rounded_rect(c, TOGGLE.x + 1, TOGGLE.y + 1, TOGGLE.w - 2, TOGGLE.h - 2, 4.5, KEY_HIGHLIGHT);
    rounded_rect(c, TOGGLE.x + 2, TOGGLE.y + 2, TOGGLE.w - 4, TOGGLE.h - 4, 4.0,
                 [](double, double y) {
                     return vertical(KEY_TOP, KEY_BOTTOM, y, TOGGLE.y, TOGGLE.h);
                 });
    f.sans_bold.draw_centred(c, "MINI", 11, TOGGLE.x + TOGGLE.w / 2.0, TOGGLE.y + 17, LEGEND_UNLIT);
    f.sans_narrow_bold.draw_centred(c, "STRIP", 9, TOGGLE.x + TOGGLE.w / 2.0, TOGGLE.y + 32,
                                    LEGEND_UNLIT);
    f.sans_bold.draw_centred(c, "FMC", 10, 41, 16, LEGEND_UNLIT);
    screw(c, 12, 10);
    screw(c, 12, 300);

    // Body of the unit: a dark grey casing with bevelled edges.
    rounded_rect(c, 84, 1, 313, 381, 7.0, BODY_EDGE_DARK);
    rounded_rect(c, 84, 1, 312, 380, 7.0, BODY_EDGE_LIGHT);
    rounded_rect(c, 85, 2, 311, 379, 6.0,
                 [](double, double y) { return vertical(BODY_TOP, BODY_BOTTOM, y, 2, 379); });
    screw(c, 93, 9);
    screw(c, 388, 9);
    screw(c, 95, 376);
    screw(c, 381, 366);

    // Screen: recessed bezel, then the dark glass.
    rect(c, SCREEN_X - BEZEL, SCREEN_Y - BEZEL, SCREEN_W + 2 * BEZEL, SCREEN_H + 2 * BEZEL, BEZEL_DARK);
    rect(c, SCREEN_X - BEZEL + 1, SCREEN_Y + SCREEN_H + BEZEL - 1, SCREEN_W + 2 * BEZEL - 1, 1,
         BEZEL_LIGHT);
    rect(c, SCREEN_X + SCREEN_W + BEZEL - 1, SCREEN_Y - BEZEL + 1, 1, SCREEN_H + 2 * BEZEL - 1,
         BEZEL_LIGHT);
    frame(c, SCREEN_X - 1, SCREEN_Y - 1, SCREEN_W + 2, SCREEN_H + 2, 1, GLASS_EDGE);
    rect(c, SCREEN_X, SCREEN_Y, SCREEN_W, SCREEN_H, GLASS);

    // Annunciators left of the keypad, unlit: this unit never lights them,
    // but a CDU face without them would not look like one.
    const char* annunciators[] = {"DSPY", "FAIL", "MSG", "OFST"};
    for (int i = 0; i < 4; ++i) {
        const int ay = KEY_ROWS[i] + 8;
        rounded_rect(c, 86, ay, 20, 9, 1.5, BODY_EDGE_DARK);
        rect(c, 87, ay + 1, 18, 7, ANNUNCIATOR);
        f.sans_narrow_bold.draw_centred(c, annunciators[i], 7, 96, ay + 4.5, ANNUNCIATOR_TEXT);
    }

    // Recess of the EXEC light above its key.
    rounded_rect(c, LIGHT_X - 1, LIGHT_Y - 1, LIGHT_W + 2, LIGHT_H + 1, 1.5, BODY_EDGE_DARK);
    rect(c, LIGHT_X, LIGHT_Y, LIGHT_W, LIGHT_H, EXEC_DIM);

    for (int row = 0; row < 6; ++row) {
        raised_key(c, LSK_LEFT_X, LSK_ROWS[row], LSK_W, LSK_H);
        raised_key(c, LSK_RIGHT_X, LSK_ROWS[row], LSK_W, LSK_H);
    }
    for (const KeySpot& k : FUNCTION_KEYS) raised_key(c, k.x, k.y, k.w, k.h);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 10; ++col)
            if (*KEYPAD[row][col]) raised_key(c, KEY_COLUMNS[col], KEY_ROWS[row], KEY, KEY);
    return c;
}

// The lit legends: drawn over the (palette-reduced) face, then every pixel
// the legends left unchanged is made transparent.
Canvas draw_legends(Fonts& f, const Canvas& face) {
    Canvas lit(OVERLAY_W, OVERLAY_H);
    lit.paste(face, OVERLAY_X, 0, FACE_W - OVERLAY_X, FACE_H, 0, 0);
    const Canvas base = lit;
    for (int row = 0; row < 6; ++row) {
        // A short bar on each line-select key, pointing at its line.
        for (int x : {LSK_LEFT_X, LSK_RIGHT_X}) {
            const double cy = LSK_ROWS[row] + LSK_H / 2.0;
            rect(lit, x - OVERLAY_X + 7, static_cast<int>(cy) - 1, LSK_W - 14, 2, LEGEND);
        }
    }
    for (const KeySpot& k : FUNCTION_KEYS) legend(f, lit, k, OVERLAY_X, LEGEND);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 10; ++col)
            if (*KEYPAD[row][col])
                legend(f, lit, {KEY_COLUMNS[col], KEY_ROWS[row], KEY, KEY, KEYPAD[row][col]},
                       OVERLAY_X, LEGEND);
    Canvas out(OVERLAY_W, OVERLAY_H);
    for (int y = 0; y < OVERLAY_H; ++y)
        for (int x = 0; x < OVERLAY_W; ++x)
            if (!(lit.at(x, y) == base.at(x, y)))
                out.set(x, y, lit.at(x, y) == BLACK ? Rgb{1, 1, 1} : lit.at(x, y));
    return out;
}

// EXEC light bar, 23 x 7: a lamp brightest along its middle.
Canvas draw_exec_bar(Rgb rim, Rgb core) {
    Canvas c(LIGHT_W, LIGHT_H);
    rect(c, 0, 0, LIGHT_W, LIGHT_H, rim);
    rect(c, 1, 1, LIGHT_W - 2, LIGHT_H - 2, mix(rim, core, 0.45));
    rect(c, 2, 3, LIGHT_W - 4, 1, core);
    return c;
}

// Mini strip, 135 x 38 at (0, 344): its two lines are set at (25, 351)
// 80 x 10 and (29, 368) 85 x 10, inside a small window. The strip frame
// comes after the two lines in the element tree and is drawn over them, so
// the window is pure black: transparent, it lets the lines show through. The
// rounded corners are pure black too and let the panel show.
Canvas draw_strip(Fonts& f) {
    Canvas c(STRIP_W, STRIP_H);
    rounded_rect(c, 0, 0, STRIP_W, STRIP_H, 5.0, BODY_EDGE_DARK);
    rounded_rect(c, 0, 0, STRIP_W - 1, STRIP_H - 1, 5.0, BODY_EDGE_LIGHT);
    rounded_rect(c, 1, 1, STRIP_W - 2, STRIP_H - 2, 4.0,
                 [](double, double y) { return vertical(BODY_TOP, BODY_BOTTOM, y, 1, STRIP_H - 2); });
    const int wx = 20, wy = 4, ww = 99, wh = 31;   // window, strip pixels
    rect(c, wx - 1, wy - 1, ww + 2, wh + 2, BEZEL_DARK);
    rect(c, wx, wy + wh, ww + 1, 1, BEZEL_LIGHT);
    rect(c, wx + ww, wy, 1, wh + 1, BEZEL_LIGHT);
    rect(c, wx, wy, ww, wh, BLACK);
    f.sans_narrow_bold.draw_centred(c, "F", 9, 10, 12, LEGEND_UNLIT);
    f.sans_narrow_bold.draw_centred(c, "M", 9, 10, 19, LEGEND_UNLIT);
    f.sans_narrow_bold.draw_centred(c, "C", 9, 10, 26, LEGEND_UNLIT);
    // An arrow on the right hints that the strip opens the full unit.
    triangle(c, 124, 14, 131, 19, 124, 24, LEGEND_UNLIT);
    return c;
}

}  // namespace

std::vector<Bitmap> draw_fmc_bitmaps(Fonts& f) {
    std::vector<Bitmap> out;
    const IndexedImage face = quantise(draw_face(f));
    out.push_back({4096, face});
    out.push_back({12288, quantise(draw_legends(f, face.to_canvas()))});
    out.push_back({8192, quantise(draw_exec_bar(EXEC_BRIGHT, EXEC_BRIGHT_CORE))});
    out.push_back({8195, quantise(draw_exec_bar(EXEC_DIM, EXEC_DIM_CORE))});
    out.push_back({16384, quantise(draw_strip(f))});
    return out;
}

}  // namespace artwork
