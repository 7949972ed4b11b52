// Host image records and the source of their pixels.
//
// A static image element's image pointer, which the host fills at install,
// points at a HostImage: the gauge never looks inside, it only passes the
// pointer (plus 4) back when it registers its mouse areas. Icons and needles
// get their records too, one per bitmap resource, for renderers.
//
// Pixels come from a per-module BitmapSource: a function from a resource id to
// a decoded bitmap, or nothing. On the simulator the bitmaps are resources of
// the module file; a reader of those plugs in here. Without a source every
// record carries only its resource id.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace panelhost {

// A decoded bitmap: rows top-down, each pixel four bytes R, G, B, A.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;   // width * height * 4 bytes
};

using BitmapSource = std::function<std::optional<Bitmap>(int resource_id)>;

// Lives as long as its gauge; its address stays fixed.
struct HostImage {
    int32_t resource_id = -1;
    std::optional<Bitmap> bitmap;  // empty when the source has no such bitmap
};

} // namespace panelhost
