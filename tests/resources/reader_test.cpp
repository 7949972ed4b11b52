// The module bitmap reader on small fixture files: BMPs written byte by byte
// (not by the generator), a resource directory holding two of them as ids 7
// and 4096 (directory.bin), and object files that objcopy built around that
// directory in every ELF flavour:
//   objcopy -I binary -O elf64-x86-64|elf32-i386|elf64-big|elf32-big
//           --rename-section .data=.gauge_resources directory.bin resources_*.o
// no_section.o is the same without the renaming.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gauge_resources.h"

using namespace gauge_resources;

namespace {

std::vector<uint8_t> fixture(const std::string& name) {
    std::ifstream in(std::string(FIXTURE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 3 x 2 fixture image, top row first, as 0xAARRGGBB with every pixel
// opaque; its palette is black, red, green, (10, 20, 30).
constexpr uint32_t RED = 0xffff0000, GREEN = 0xff00ff00, DARK = 0xff0a141e, BLACK = 0xff000000;
const uint32_t EXPECTED[2][3] = {{RED, GREEN, DARK}, {BLACK, DARK, RED}};

void expect_fixture_image(const Image& img, bool black_transparent) {
    ASSERT_EQ(img.width, 3);
    ASSERT_EQ(img.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint32_t want = EXPECTED[y][x];
            if (black_transparent && want == BLACK) want = 0x00000000;
            EXPECT_EQ(img.argb(x, y), want) << "pixel " << x << "," << y;
        }
}

}  // namespace

TEST(BmpDecoder, DecodesBothRowOrdersWithOptionalBlackTransparency) {
    for (const char* name : {"bottom_up_3x2.bmp", "top_down_3x2.bmp"}) {
        SCOPED_TRACE(name);
        const auto bytes = fixture(name);
        for (bool transparent : {false, true}) {
            std::string error;
            const auto img = decode_bmp(bytes, transparent, &error);
            ASSERT_TRUE(img) << error;
            expect_fixture_image(*img, transparent);
        }
    }
}

TEST(BmpDecoder, RefusesDamagedOrUnsupportedFiles) {
    struct Case {
        const char* file;
        const char* why;
    } cases[] = {
        {"cut_short.bmp", "pixel rows end before the image does"},
        {"index_beyond_palette.bmp", "a pixel names colour 3 of a 3-colour palette"},
        {"true_colour_24bit.bmp", "24-bit, not a palette image"},
        {"directory.bin", "not a BMP at all"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(decode_bmp(fixture(c.file), false, &error)) << c.file << ": " << c.why;
        EXPECT_FALSE(error.empty()) << c.file;
    }
    // Every prefix of a good file is refused without reading past its end.
    const auto good = fixture("bottom_up_3x2.bmp");
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(decode_bmp(std::span(good.data(), n), false)) << n << " bytes";
}

TEST(ElfSection, FindsTheResourceSectionInEveryElfFlavour) {
    const auto blob = fixture("directory.bin");
    for (const char* name : {"resources_32le.o", "resources_64le.o", "resources_32be.o", "resources_64be.o"}) {
        std::string error;
        const auto section = read_elf_section(std::string(FIXTURE_DIR) + "/" + name, ".gauge_resources", &error);
        ASSERT_TRUE(section) << name << ": " << error;
        EXPECT_EQ(*section, blob) << name;
    }
}

TEST(ElfSection, ReportsMissingSectionsAndDamagedFiles) {
    std::string error;
    EXPECT_FALSE(read_elf_section(std::string(FIXTURE_DIR) + "/no_section.o", ".gauge_resources", &error));
    EXPECT_NE(error.find("no section"), std::string::npos) << error;
    EXPECT_FALSE(read_elf_section(std::string(FIXTURE_DIR) + "/does_not_exist.so", ".gauge_resources"));
    EXPECT_FALSE(elf_section(fixture("bottom_up_3x2.bmp"), ".gauge_resources"));

    const auto good = fixture("resources_64le.o");
    // Truncated anywhere: no crash, no section.
    for (size_t n = 0; n < good.size(); n += 7)
        EXPECT_FALSE(elf_section(std::span(good.data(), n), ".gauge_resources")) << n << " bytes";
    // Section headers said to lie far beyond the file (e_shoff at 0x28).
    auto moved = good;
    const uint64_t far = 0x7fffffff00ull;
    std::memcpy(moved.data() + 0x28, &far, 8);
    EXPECT_FALSE(elf_section(moved, ".gauge_resources"));
    // Section headers claiming 0xffff entries (e_shnum at 0x3c).
    auto many = good;
    many[0x3c] = 0xff;
    many[0x3d] = 0xff;
    EXPECT_FALSE(elf_section(many, ".gauge_resources"));
}

TEST(ResourceDirectory, ListsEachBitmapByIdAcrossBlobs) {
    const auto blob = fixture("directory.bin");
    auto dir = parse_directory(blob);
    ASSERT_TRUE(dir);
    ASSERT_EQ(dir->size(), 2u);
    EXPECT_EQ(dir->at(7), fixture("bottom_up_3x2.bmp"));
    EXPECT_EQ(dir->at(4096), fixture("top_down_3x2.bmp"));

    // Two modules' worth of blobs linked back to back with padding between:
    // the same ids twice are a fault, not a silent override.
    auto twice = blob;
    twice.insert(twice.end(), 4, 0);
    twice.insert(twice.end(), blob.begin(), blob.end());
    std::string error;
    EXPECT_FALSE(parse_directory(twice, &error));
    EXPECT_NE(error.find("twice"), std::string::npos) << error;
}

TEST(ResourceDirectory, RefusesEntriesOutsideTheBlob) {
    const auto blob = fixture("directory.bin");
    struct Case {
        size_t at;       // byte of the directory to overwrite
        uint32_t value;
        const char* why;
    } cases[] = {
        {12, 0xffffu, "blob size beyond the section"},
        {8, 1000u, "more entries than the blob holds"},
        {16 + 4, 0xfff0u, "first entry's offset beyond the blob"},
        {16 + 8, 0xfff0u, "first entry's size beyond the blob"},
        {4, 2u, "unknown format version"},
        {0, 0x58585858u, "wrong magic"},
    };
    for (const auto& c : cases) {
        auto bad = blob;
        std::memcpy(bad.data() + c.at, &c.value, 4);   // the format is little-endian, like this host
        EXPECT_FALSE(parse_directory(bad)) << c.why;
    }
}
