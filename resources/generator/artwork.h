// The bitmaps of both gauges, each drawn at its resource id and exact size.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas.h"

namespace artwork {

struct Bitmap {
    int32_t id;          // resource id the gauge's elements name
    IndexedImage image;
};

// The fonts the legends are set in, opened once per run.
struct Fonts {
    Font sans{"Liberation Sans", "Regular"};
    Font sans_bold{"Liberation Sans", "Bold"};
    Font sans_narrow_bold{"Liberation Sans Narrow", "Bold"};
};

// HOV.FMC: the CDU face, its lit legends, the EXEC light bars, the mini strip.
std::vector<Bitmap> draw_fmc_bitmaps(Fonts&);
// The engine display: background, needle, PARK BRK memo, flap indicator.
std::vector<Bitmap> draw_engine_display_bitmaps(Fonts&);

}  // namespace artwork
