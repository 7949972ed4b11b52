// gauge_resources_dump: writes every bitmap a gauge module carries as PNG.
//
//   gauge_resources_dump MODULE OUTPUT_DIR
//
// writes OUTPUT_DIR/<id>.png for each resource id, pure black kept opaque, so
// the artwork can be looked at exactly as the module holds it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "gauge_resources.h"
#include "resources/imaging/png_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gauge_resources_dump MODULE OUTPUT_DIR\n");
        return 2;
    }
    std::string error;
    const auto module = gauge_resources::ModuleResources::open(argv[1], &error);
    if (!module) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::filesystem::create_directories(argv[2]);
    for (int32_t id : module->ids()) {
        const auto img = module->image(id, false, &error);
        const std::string out = std::string(argv[2]) + "/" + std::to_string(id) + ".png";
        if (!img || !imaging::write_png(out, img->width, img->height, img->rgba)) {
            std::fprintf(stderr, "bitmap %d: %s\n", id, img ? "cannot write PNG" : error.c_str());
            return 1;
        }
        std::printf("%s  %d x %d\n", out.c_str(), img->width, img->height);
    }
    return 0;
}
