// The file side of the platform layer on POSIX systems, shared by the Linux
// loader (module_loader_posix.cpp) and the WebAssembly one
// (module_loader_emscripten.cpp): the module's bitmaps from its resource
// section (ELF or WebAssembly, resources/reader) and scratch folders.
#include "panelhost/core/module_loader.h"

#include "gauge_resources.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>

namespace panelhost::platform {

// The whole resource section is read once per source; black is keyed out, the
// panel system's rule for a bitmap drawn over another (a background drawn over
// nothing looks the same).
BitmapSource module_bitmaps(const std::string& path) {
    auto resources = std::make_shared<std::optional<gauge_resources::ModuleResources>>(
        gauge_resources::ModuleResources::open(path));
    return [resources](int resource_id) -> std::optional<Bitmap> {
        if (!*resources) return std::nullopt;
        auto image = (*resources)->image(resource_id, true);
        if (!image) return std::nullopt;
        return Bitmap{image->width, image->height, std::move(image->rgba)};
    };
}

std::string make_temp_dir(const std::string& parent) {
    std::string tmpl = (std::filesystem::path(parent) / "panelhost-XXXXXX").string();
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

} // namespace panelhost::platform
