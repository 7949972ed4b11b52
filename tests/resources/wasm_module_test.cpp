// The WebAssembly module reader on a small side module written byte by byte
// here (not by a compiler): the sections a gauge module of the web build has
// that the panel host reads (dylink.0, imports, globals, exports, the bitmap
// section), and damaged forms of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gauge_resources.h"
#include "wasm_module.h"

using namespace gauge_resources;
using Bytes = std::vector<uint8_t>;

namespace {

// One section: its id, its size (every fixture section is under 128 bytes,
// so one LEB128 byte) and its bytes.
Bytes section(uint8_t id, const Bytes& body) {
    Bytes out{id, static_cast<uint8_t>(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes HEADER = {0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00};

// dylink.0: memory 400 bytes (0x90 0x03) aligned to 2^3, 5 table slots aligned to 2^0.
const Bytes DYLINK = section(0, {8, 'd', 'y', 'l', 'i', 'n', 'k', '.', '0',
                                 0x01, 5, 0x90, 0x03, 3, 5, 0});

// Imports: memory, two globals (so defined globals start at index 2), a function.
const Bytes IMPORTS = section(2, {4,
    3, 'e', 'n', 'v', 6, 'm', 'e', 'm', 'o', 'r', 'y', 0x02, 0x00, 0x01,
    3, 'e', 'n', 'v', 13, '_', '_', 'm', 'e', 'm', 'o', 'r', 'y', '_', 'b', 'a', 's', 'e', 0x03, 0x7F, 0x00,
    7, 'G', 'O', 'T', '.', 'm', 'e', 'm', 6, 's', 't', 'd', 'e', 'r', 'r', 0x03, 0x7F, 0x01,
    3, 'e', 'n', 'v', 5, 'f', 'o', 'p', 'e', 'n', 0x00, 0x00});

// Globals 2..5: i32 16, i32 300 (0xAC 0x02), a mutable i32 8, i32 -4 in five bytes.
const Bytes GLOBALS = section(6, {4,
    0x7F, 0x00, 0x41, 16, 0x0B,
    0x7F, 0x00, 0x41, 0xAC, 0x02, 0x0B,
    0x7F, 0x01, 0x41, 8, 0x0B,
    0x7F, 0x00, 0x41, 0xFC, 0xFF, 0xFF, 0xFF, 0x7F, 0x0B});

// Exports: two data symbols, a function, the mutable global, the negative one.
const Bytes EXPORTS = section(7, {5,
    7, 'L', 'i', 'n', 'k', 'a', 'g', 'e', 0x03, 2,
    11, 'I', 'm', 'p', 'o', 'r', 't', 'T', 'a', 'b', 'l', 'e', 0x03, 3,
    4, 'i', 'n', 'i', 't', 0x00, 0,
    7, 'c', 'o', 'u', 'n', 't', 'e', 'r', 0x03, 4,
    4, 'l', 'o', 'w', 'e', 0x03, 5});

const Bytes MODULE = HEADER + DYLINK + IMPORTS + GLOBALS + EXPORTS;

Bytes fixture(const std::string& name) {
    std::ifstream in(std::string(FIXTURE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(WasmModule, ReadsWhatTheLoaderNeedsOfASideModule) {
    std::string error;
    const auto memory = wasm::dylink_memory(MODULE, &error);
    ASSERT_TRUE(memory) << error;
    EXPECT_EQ(memory->memory_size, 400u);
    EXPECT_EQ(memory->memory_align, 3u);
    EXPECT_EQ(memory->table_size, 5u);
    EXPECT_EQ(memory->table_align, 0u);

    const auto imports = wasm::imports(MODULE, &error);
    ASSERT_TRUE(imports) << error;
    ASSERT_EQ(imports->size(), 4u);
    const std::pair<std::string, wasm::ExternalKind> want[] = {
        {"env.memory", wasm::MEMORY}, {"env.__memory_base", wasm::GLOBAL},
        {"GOT.mem.stderr", wasm::GLOBAL}, {"env.fopen", wasm::FUNCTION}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ((*imports)[i].module + "." + (*imports)[i].name, want[i].first);
        EXPECT_EQ((*imports)[i].kind, want[i].second);
    }

    // Only constant, immutable i32 globals are data symbols; the global
    // index counts the imported globals first.
    const auto data = wasm::data_exports(MODULE, &error);
    ASSERT_TRUE(data) << error;
    ASSERT_EQ(data->size(), 3u);
    EXPECT_EQ((*data)[0].name, "Linkage");
    EXPECT_EQ((*data)[0].offset, 16u);
    EXPECT_EQ((*data)[1].name, "ImportTable");
    EXPECT_EQ((*data)[1].offset, 300u);
    EXPECT_EQ((*data)[2].name, "lowe");
    EXPECT_EQ((*data)[2].offset, 0xFFFFFFFCu);

    const auto all = wasm::exports(MODULE, &error);
    ASSERT_TRUE(all) << error;
    ASSERT_EQ(all->size(), 5u);
    EXPECT_EQ((*all)[2].name, "init");
    EXPECT_EQ((*all)[2].kind, wasm::FUNCTION);
    EXPECT_EQ((*all)[3].index, 4u);
}

TEST(WasmModule, CustomSectionsAddedAfterLinkingAreFoundAndJoined) {
    const Bytes first = {1, 2, 3, 4}, second = {5, 6};
    const auto once = wasm::with_custom_section(MODULE, "gauge_resources", first);
    // The original bytes stay as they were, the section follows them.
    ASSERT_GT(once.size(), MODULE.size());
    EXPECT_TRUE(std::equal(MODULE.begin(), MODULE.end(), once.begin()));
    EXPECT_EQ(Bytes(once.begin() + MODULE.size(), once.end()),
              section(0, {15, 'g', 'a', 'u', 'g', 'e', '_', 'r', 'e', 's', 'o', 'u', 'r', 'c', 'e', 's', 1, 2, 3, 4}));
    const auto twice = wasm::with_custom_section(once, "gauge_resources", second);
    EXPECT_EQ(wasm::custom_section(twice, "gauge_resources"), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(wasm::dylink_memory(twice)) << "still a side module";

    std::string error;
    EXPECT_FALSE(wasm::custom_section(MODULE, "gauge_resources", &error));
    EXPECT_NE(error.find("no section gauge_resources"), std::string::npos) << error;

    // A payload above 127 bytes needs a longer size field.
    const Bytes big(300, 0xAB);
    EXPECT_EQ(wasm::custom_section(wasm::with_custom_section(MODULE, "x", big), "x"), big);
}

TEST(WasmModule, ModuleResourcesReadTheBitmapSectionOfAWasmFile) {
    const auto directory = fixture("directory.bin");
    const auto file = wasm::with_custom_section(MODULE, "gauge_resources", directory);
    const std::string path = testing::TempDir() + "/wasm_module_test.wasm";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    std::string error;
    const auto resources = ModuleResources::open(path, &error);
    std::remove(path.c_str());
    ASSERT_TRUE(resources) << error;
    EXPECT_EQ(resources->ids(), (std::vector<int32_t>{7, 4096}));
    ASSERT_NE(resources->bmp(4096), nullptr);
    EXPECT_EQ(*resources->bmp(4096), fixture("top_down_3x2.bmp"));
}

TEST(WasmModule, RefusesDamagedModules) {
    auto with = [](size_t at, Bytes replacement) {
        Bytes m = MODULE;
        std::copy(replacement.begin(), replacement.end(), m.begin() + static_cast<ptrdiff_t>(at));
        return m;
    };
    const size_t imports_at = HEADER.size() + DYLINK.size();
    const size_t globals_at = imports_at + IMPORTS.size();
    struct Case {
        Bytes module;
        const char* why;
    } cases[] = {
        {Bytes{'B', 'M', 0, 0, 0, 0, 0, 0}, "not WebAssembly"},
        {with(4, {0x02}), "version 2"},
        {with(imports_at + 1, {0xFF}), "import section longer than the file"},
        {with(imports_at + 3, {0x7F}), "first import's module name runs past its section"},
        {with(imports_at + 14, {0x07}), "an import of kind 7"},
        {with(globals_at + 6, {0x80}), "i32 constant whose LEB128 swallows its end opcode"},
        {with(globals_at + 22, {0xFC, 0xFF, 0xFF, 0xFF, 0x1F}), "fifth LEB128 byte whose top bits are not the sign"},
        {with(globals_at + 5, {0x99}), "unknown constant form"},
        {with(globals_at + 2, {0x7F}), "more globals than the section could hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string error;
        const bool imports = wasm::imports(c.module, &error).has_value();
        const bool data = wasm::data_exports(c.module, &error).has_value();
        EXPECT_FALSE(imports && data);
        EXPECT_FALSE(error.empty());
    }

    // dylink.0 missing, or its memory entry cut short.
    std::string error;
    EXPECT_FALSE(wasm::dylink_memory(HEADER + IMPORTS, &error));
    EXPECT_NE(error.find("not a side module"), std::string::npos) << error;
    EXPECT_FALSE(wasm::dylink_memory(HEADER + section(0, {8, 'd', 'y', 'l', 'i', 'n', 'k', '.', '0', 0x01, 2, 0x90, 0x03})));

    // Cut anywhere: sections are read only up to the last whole one, and a
    // cut inside a section is refused.
    size_t boundaries[] = {HEADER.size(), HEADER.size() + DYLINK.size(), imports_at + IMPORTS.size(),
                           globals_at + GLOBALS.size(), MODULE.size()};
    for (size_t n = 0; n <= MODULE.size(); ++n) {
        const bool whole = std::find(std::begin(boundaries), std::end(boundaries), n) != std::end(boundaries);
        EXPECT_EQ(wasm::sections(std::span(MODULE.data(), n)).has_value(), whole) << n << " bytes";
    }
}
