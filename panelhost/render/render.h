// The renderer: composes what a gauge shows into one RGBA picture, the way the
// simulator's panel system draws it.
//
// Elements are drawn in tree order (the order of Gauge::elements()); a hidden
// element hides itself only, never its children.
//   static image  its bitmap at (x, y); pure black is transparent on every
//                 image but the root, which is drawn whole
//   icon          the current picture (resource id + 3 x index), black transparent
//   string        the text as of its last redraw, in its font, in its box
//                 (x, y, width x height), aligned by its text format flags,
//                 cut at the box, in its foreground colour 0x00BBGGRR; the
//                 background colour is black, i.e. transparent. The font's
//                 cell is the box's height; a font too wide for the element's
//                 maximum characters in the box's width is narrowed to fit
//   needle        its bitmap turned about (x, y) towards the point of its
//                 scale table for its value; between two points the angle is
//                 interpolated by the share of the value, beyond the ends it
//                 stays at the end point
//
// Fonts are found through fontconfig: "OCR-A BT" is the OCR-A face of
// fonts-ocr-a, "Courier New" (Bold) is Liberation Mono (Bold); any other name
// falls back to Liberation Mono. Text of an element whose font cannot be found
// is left out.
#pragma once

#include "panelhost/core/panel_host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace panelhost::render {

// A composed picture: rows top-down, 4 bytes per pixel (R, G, B, A). Pixels
// no element covers stay transparent (alpha 0).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    uint32_t argb(int x, int y) const;   // 0xAARRGGBB; (x, y) inside the picture
};

// Windows text format flags for the horizontal alignment (left without
// either). The font is sized so that its cell is the element's height, so the
// vertical flags (DT_VCENTER 0x04, DT_BOTTOM 0x08) change nothing.
constexpr uint32_t TEXT_CENTRE = 0x01;      // DT_CENTER
constexpr uint32_t TEXT_RIGHT = 0x02;       // DT_RIGHT

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The picture is as large as the root's bitmap; without one, as large as
    // every element's extent.
    Picture render(const Gauge& gauge);
    Picture render(const std::vector<ElementView>& elements);

    // Angle in degrees (counter-clockwise from east, y up) a needle at
    // (pivot_x, pivot_y) takes for `value` on `scale`; 0 without a scale.
    static double needle_angle(int pivot_x, int pivot_y, const std::vector<ScalePointView>& scale,
                               double value);

private:
    struct Fonts;
    std::unique_ptr<Fonts> fonts_;
};

// Writes a picture as an RGBA PNG file; false (error set) on failure.
bool write_png(const std::string& path, const Picture& picture, std::string* error = nullptr);

} // namespace panelhost::render
