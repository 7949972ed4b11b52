// The built module files carry their gauge's bitmaps, byte for byte as the
// generator drew them, and readable through the module reader.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gauge_resources.h"

using namespace gauge_resources;

namespace {

std::vector<uint8_t> artwork_file(const std::string& folder, int id) {
    std::ifstream in(std::string(ARTWORK_DIR) + "/" + folder + "/" + std::to_string(id) + ".bmp",
                     std::ios::binary);
    EXPECT_TRUE(in);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void expect_module_carries(const char* path, const std::string& folder, const std::vector<int32_t>& ids) {
    SCOPED_TRACE(path);
    std::string error;
    const auto module = ModuleResources::open(path, &error);
    ASSERT_TRUE(module) << error;
    EXPECT_EQ(module->ids(), ids);
    for (int32_t id : ids) {
        const auto* bytes = module->bmp(id);
        ASSERT_NE(bytes, nullptr) << id;
        EXPECT_EQ(*bytes, artwork_file(folder, id)) << "bitmap " << id << " differs from the drawn one";
        EXPECT_TRUE(module->image(id, true, &error)) << id << ": " << error;
    }
    EXPECT_FALSE(module->image(1234, false)) << "an id the module lacks";
}

const std::vector<int32_t> FMC_IDS{4096, 8192, 8195, 12288, 16384};
const std::vector<int32_t> ENGINE_DISPLAY_IDS{4096, 8192, 12288, 12291, 16384, 16387, 16390, 16393};

}  // namespace

TEST(ModuleResources, CorvaneCarriesTheCduBitmaps) {
    expect_module_carries(CORVANE_MODULE, "fmc", FMC_IDS);
}

TEST(ModuleResources, BothEngineDisplayModulesCarryItsBitmaps) {
#if defined(PELORIN_MODULE) && defined(PELORIN2_MODULE)
    expect_module_carries(PELORIN_MODULE, "engine_display", ENGINE_DISPLAY_IDS);
    expect_module_carries(PELORIN2_MODULE, "engine_display", ENGINE_DISPLAY_IDS);
#else
    GTEST_SKIP() << "the engine display modules are not part of this build";
#endif
}

TEST(ModuleResources, DecodedRootKeepsBlackOpaqueOnlyWhenAsked) {
    const auto module = ModuleResources::open(CORVANE_MODULE);
    ASSERT_TRUE(module);
    // The strip's rounded corner is pure black: transparent over the panel.
    const auto strip = module->image(16384, true);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->argb(0, 0), 0x00000000u);
    const auto opaque = module->image(16384, false);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->argb(0, 0), 0xff000000u);
}
