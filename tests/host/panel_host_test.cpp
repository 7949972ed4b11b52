// The panel host core against its test gauge and the broken module files:
// loading and rejection, every service slot, the redraw-key rule, hidden
// elements, mouse dispatch, key events, variable records and element views.
#include "panelhost/core/module_loader.h"
#include "panelhost/core/panel_host.h"

#include <gtest/gtest.h>

#include <string>

using namespace panelhost;

namespace {

const std::string GAUGES = PANELHOST_TEST_GAUGE_DIR;

std::string module(const std::string& name) { return GAUGES + "/" + name + platform::MODULE_EXTENSION; }

// Tree-order indices of the test gauge's elements.
enum TestElement { ROOT, COUNTER, ALT, LAT, PANEL, CHILD, ICON, MEMO, NEEDLE, SUM };
enum TestArea { PING, REFUSE, HIDE, READ, DEAD };

constexpr double EXACT = 0.0;
constexpr double SCALE_TOLERANCE = 1e-6;

// Pointers in the records are only 4-byte aligned on 64-bit builds: read them
// by value, never bind a reference to them.
const char* text_of(const host::StringElement* s) { return s->text; }

std::string load_error(const std::string& file) {
    Host host;
    try {
        host.load(file);
    } catch (const HostError& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(PanelHostLoad, RejectsEveryBrokenModuleWithOneLineNamingFileAndFault) {
    struct Case {
        const char* module;
        const char* fault;
    };
    const Case cases[] = {
        {"NotAModule", "not a loadable module"},
        {"NoSuchModule", "no such module file"},
        {"BrokenNoLinkage", "no exported Linkage"},
        {"BrokenNoImportTable", "no exported ImportTable"},
        {"BrokenLinkageId", "module id is 0x12, expected 0x13"},
        {"BrokenImportId", "ImportTable id is 0xE, expected 0xF"},
        {"BrokenNoHeader", "no gauge header"},
        {"BrokenNoRoot", "no root element"},
        {"BrokenVersion", "version 600, expected 610"},
        {"BrokenTreeCycle", "element appears twice in the tree"},
        {"BrokenHeaderOutside", "gauge header outside the module"},
        {"BrokenElementOutside", "element record outside the module"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        std::string file = module(c.module);
        std::string message = load_error(file);
        EXPECT_EQ(message.rfind(file + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(PanelHostLoad, RejectedModuleLeavesHostUsable) {
    Host host;
    EXPECT_THROW(host.load(module("BrokenLinkageId")), HostError);
    EXPECT_TRUE(host.gauges().empty());
    Gauge& g = host.load(module("TestGauge"));
    EXPECT_EQ(g.gauge_name(), "TestGauge");
}

TEST(PanelHostLoad, SameModuleTwiceIsRefusedEvenByAnotherHost) {
    // Both loads would share one copy of the module's records.
    Host host, other;
    Gauge& first = host.load(module("TestGauge"));
    for (Host* h : {&host, &other}) {
        try {
            h->load(module("TestGauge"));
            ADD_FAILURE() << "second load accepted";
        } catch (const HostError& e) {
            EXPECT_NE(std::string(e.what()).find("already loaded"), std::string::npos);
        }
    }
    EXPECT_EQ(host.gauges().size(), 1u);
    EXPECT_TRUE(other.gauges().empty());
    host.unload(first);
    EXPECT_NO_THROW(other.load(module("TestGauge"))) << "free again once unloaded";
}

TEST(PanelHostLoad, StartWritesServiceTableAndRunsQueryInstallInitialize) {
    Host host;
    Gauge& g = host.load(module("TestGauge"));
    EXPECT_EQ(g.module_name(), "TestGauge");
    EXPECT_EQ(g.size_value(), 160);
    for (int slot : {host::SLOT_QUERY_ELEMENTS, host::SLOT_INSTALL_ELEMENTS, host::SLOT_INITIALIZE_ELEMENTS,
                     host::SLOT_REGISTER_MOUSE, host::SLOT_ACTIVATE_MOUSE})
        EXPECT_EQ(g.slot_calls(slot), 1u) << "slot " << slot;
    EXPECT_EQ(g.slot_calls(host::SLOT_REGISTER_VARIABLE), 2u);
    for (int slot : {host::SLOT_UPDATE_ELEMENTS, host::SLOT_DRAW_ELEMENTS, host::SLOT_KILL_ELEMENTS})
        EXPECT_EQ(g.slot_calls(slot), 0u) << "slot " << slot;
    EXPECT_EQ(host.stray_service_calls(), 0u);

    host.frames(2);
    for (int slot : {host::SLOT_UPDATE_ELEMENTS, host::SLOT_GENERATE_ELEMENTS, host::SLOT_DRAW_ELEMENTS,
                     host::SLOT_READ_VARIABLE})
        EXPECT_EQ(g.slot_calls(slot), 2u) << "slot " << slot;
}

TEST(PanelHostInstall, StringBuffersAreZeroedAndHoldMaxCharsPlusTwo) {
    Host host;
    Gauge& g = host.load(module("TestGauge"));
    for (int i : {COUNTER, ALT, LAT, CHILD, SUM}) {
        auto* s = reinterpret_cast<host::StringElement*>(g.element_record(i));
        const char* text = s->text;  // a copy: the records' pointers are only 4-byte aligned
        ASSERT_NE(text, nullptr);
        size_t size = std::max<size_t>(s->max_chars + 2, MIN_TEXT_BUFFER_BYTES);
        // Reading the whole promised size is itself the check under the
        // address sanitizer: a smaller buffer faults here.
        for (size_t b = 0; b < size; ++b) ASSERT_EQ(text[b], 0) << "element " << i << " byte " << b;
    }
}

TEST(PanelHostInstall, StaticImagesPointAtTheirHostImageRecord) {
    Host host;
    Gauge& g = host.load(module("TestGauge"));
    for (int i : {ROOT, PANEL}) {
        auto* img = reinterpret_cast<host::StaticImageElement*>(g.element_record(i));
        const auto* rec = static_cast<const HostImage*>(img->image);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->resource_id, img->header.resource_id);
        EXPECT_EQ(g.element(i).image, rec);
    }
}

TEST(PanelHostInstall, TreeOrderIsDepthFirstWithParents) {
    Host host;
    Gauge& g = host.load(module("TestGauge"));
    auto views = g.elements();
    ASSERT_EQ(views.size(), 10u);
    const int parents[] = {-1, ROOT, ROOT, ROOT, ROOT, PANEL, ROOT, ROOT, ROOT, ROOT};
    const ElementKind kinds[] = {ElementKind::StaticImage, ElementKind::String, ElementKind::String,
                                 ElementKind::String, ElementKind::StaticImage, ElementKind::String,
                                 ElementKind::Icon, ElementKind::Icon, ElementKind::Needle, ElementKind::String};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(views[i].parent, parents[i]) << i;
        EXPECT_EQ(views[i].kind, kinds[i]) << i;
    }
    EXPECT_EQ(views[CHILD].depth, 2);
    EXPECT_FALSE(g.element_index("child").has_value()) << "only the product gauges have built-in names";
    g.name_element(CHILD, "child");
    EXPECT_EQ(g.element_index("child"), CHILD);
    EXPECT_EQ(g.element_name(CHILD), "child");
    EXPECT_EQ(g.element_index("7"), 7);
    EXPECT_FALSE(g.element_index("nothing").has_value());
}

TEST(PanelHostKill, KillRemovesMouseListAndReleasesElements) {
    Host host;
    Gauge& g = host.load(module("TestGauge"));
    auto* s = reinterpret_cast<host::StringElement*>(g.element_record(COUNTER));
    auto* root = reinterpret_cast<host::StaticImageElement*>(g.element_record(ROOT));
    host.frame();

    // The gauge's own kill called outside any host call: the services have no
    // gauge to act on, so nothing changes.
    g.header()->kill();
    EXPECT_NE(text_of(s), nullptr);
    EXPECT_EQ(g.mouse_areas().size(), 5u);

    g.stop();  // kill through the host: slot 34, then slot 31
    EXPECT_EQ(g.slot_calls(host::SLOT_REMOVE_MOUSE), 1u);
    EXPECT_EQ(g.slot_calls(host::SLOT_KILL_ELEMENTS), 1u);
    EXPECT_TRUE(g.mouse_areas().empty());
    EXPECT_EQ(g.element_count(), 0u);
    EXPECT_EQ(text_of(s), nullptr) << "no pointer to a freed buffer is left in the record";
    void* image = root->image;
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(g.click(15, 15).area, -1);
    host.frame();  // a stopped gauge gets no more frames
    EXPECT_EQ(g.slot_calls(host::SLOT_UPDATE_ELEMENTS), 1u);
    host.unload(g);
    EXPECT_TRUE(host.gauges().empty());
}

TEST(PanelHostDraw, RedrawKeyRuleKeepsTextOfLastChangedKey) {
    // The counter writes "CALL n" on every call but its key changes on every
    // third call only (key n / 3): calls 1, 3, 6, 9 are redraws.
    struct Case {
        int frames;
        const char* shown;
        uint64_t redraws;
    };
    const Case cases[] = {{1, "CALL 1", 1}, {2, "CALL 1", 1}, {3, "CALL 3", 2},
                          {5, "CALL 3", 2}, {6, "CALL 6", 3}, {10, "CALL 9", 4}};
    for (const Case& c : cases) {
        Host host;
        Gauge& g = host.load(module("TestGauge"));
        host.frames(c.frames);
        ElementView v = g.element(COUNTER);
        EXPECT_EQ(v.text, c.shown) << c.frames << " frames";
        EXPECT_EQ(v.redraws, c.redraws) << c.frames << " frames";
        EXPECT_EQ(v.callback_calls, static_cast<uint64_t>(c.frames));
    }
}

TEST(PanelHostDraw, ColoursAreTakenWithTheText) {
    Host host;
    Gauge& g = host.load(module("TestGauge"));
    host.variables().set(0x49, 500);
    host.frame();
    EXPECT_EQ(g.element(ALT).text, "500");
    EXPECT_EQ(g.element(ALT).foreground, 0x00ff00u);
    host.variables().set(0x49, 1500);
    host.frame();
    EXPECT_EQ(g.element(ALT).text, "1500");
    EXPECT_EQ(g.element(ALT).foreground, 0x0000ffu);
    EXPECT_EQ(g.element(ALT).font, "OCR-A");
    EXPECT_EQ(g.element(ALT).format, 0x25u);
}

TEST(PanelHostDraw, EveryNamedSourceSlotFollowsTheStoreEachFrame) {
    Host host;
    Gauge& g = host.load(module("TestGauge"));
    host.variables().set(0x12f, 40);
    host.variables().set(0x130, 30);
    host.variables().set(0x131, 30);
    host.frame();
    EXPECT_EQ(g.element(SUM).text, "100");
    host.variables().set(0x130, 0);
    EXPECT_EQ(g.element(SUM).text, "100") << "the store reaches the gauge only with a frame";
    host.frame();
    EXPECT_EQ(g.element(SUM).text, "70");
    // A slot naming no variable is left alone.
    auto* s = reinterpret_cast<host::StringElement*>(g.element_record(COUNTER));
    double value = s->source[0].value;
    EXPECT_EQ(value, 0.0);
}

TEST(PanelHostDraw, IconsAndNeedles) {
    struct Case {
        double flaps, brake, n1;
        int icon, memo;
        double needle;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},
        {2500, 1, 5000, 2, 1, 5000},     // icon picture 2.5 truncates to 2
        {1000, 0, 12000, 1, 0, 10000},   // needle held at its top
        {0, 1, -50, 0, 1, 0},            // and at its bottom
    };
    for (const Case& c : cases) {
        Host host;
        Gauge& g = host.load(module("TestGauge"));
        host.variables().set(0x148, c.flaps);
        host.variables().set(0x143, c.brake);
        host.variables().set(0x88, c.n1);
        host.frame();
        ElementView icon = g.element(ICON), memo = g.element(MEMO), needle = g.element(NEEDLE);
        EXPECT_EQ(icon.picture, c.icon);
        EXPECT_EQ(icon.picture_resource, 300 + 3 * c.icon);
        ASSERT_NE(icon.image, nullptr);
        EXPECT_EQ(icon.image->resource_id, 300 + 3 * c.icon);
        EXPECT_EQ(memo.picture, c.memo) << "an icon without callback shows its variable's picture";
        EXPECT_EQ(memo.picture_resource, 400 + 3 * c.memo);
        EXPECT_NEAR(needle.needle_value, c.needle, EXACT);
        ASSERT_EQ(needle.scale.size(), 3u);
        EXPECT_EQ(needle.scale[1].x, 140);
        EXPECT_EQ(needle.scale[2].value, 10000.0);
        EXPECT_EQ(needle.needle_parameter, 6);
    }
}

TEST(PanelHostDraw, IconPictureOutsideItsCountShowsNoBitmap) {
    Host host;
    Gauge& g = host.load(module("TestGauge"));
    host.variables().set(0x148, 7000);
    host.frame();
    EXPECT_EQ(g.element(ICON).picture, 7);
    EXPECT_EQ(g.element(ICON).image, nullptr);
}

TEST(PanelHostHidden, HiddenBitHidesTheElementOnlyNotItsChildren) {
    Host host;
    Gauge& g = host.load(module("TestGauge"));
    host.frame();
    EXPECT_TRUE(g.element(PANEL).hidden);
    EXPECT_FALSE(g.element(CHILD).hidden);
    EXPECT_EQ(g.element(CHILD).text, "CHILD") << "a hidden parent's child is still drawn";
    g.press(HIDE);
    EXPECT_TRUE(g.element(PANEL).hidden) << "the gauge applies its flags at the next update";
    host.frame();
    EXPECT_FALSE(g.element(PANEL).hidden);
}

TEST(PanelHostMouse, ClickGoesToTheAreaContainingThePixel) {
    struct Case {
        int x, y;
        int area;
        std::optional<int> result;
    };
    const Case cases[] = {
        {10, 10, PING, 1},          // top-left corner is inside
        {29, 29, PING, 1},          // bottom-right pixel is inside
        {30, 10, -1, std::nullopt}, // one past the right edge
        {45, 15, REFUSE, 0},
        {50, 50, READ, 1},
        {75, 15, DEAD, std::nullopt}, // area without handler
        {200, 200, -1, std::nullopt},
    };
    Host host;
    Gauge& g = host.load(module("TestGauge"));
    for (const Case& c : cases) {
        ClickResult r = g.click(c.x, c.y);
        EXPECT_EQ(r.area, c.area) << c.x << "," << c.y;
        EXPECT_EQ(r.result, c.result) << c.x << "," << c.y;
    }
    auto areas = g.mouse_areas();
    ASSERT_EQ(areas.size(), 5u);
    EXPECT_EQ(areas[READ].x, 40);
    EXPECT_EQ(areas[READ].y, 40);
    EXPECT_FALSE(areas[DEAD].has_handler);
    EXPECT_TRUE(g.mouse_list_active(0));
    EXPECT_FALSE(g.area_index("READ").has_value());
    g.set_key_names({"PING", "REFUSE", "HIDE", "READ", "DEAD"});
    EXPECT_EQ(g.area_index("READ"), READ);
    EXPECT_EQ(g.area_index("#4"), 4);
}

TEST(PanelHostEvents, KeyEventsAreLoggedWithGaugeValueAndFrame) {
    Host host;
    Gauge& g = host.load(module("TestGauge"));
    g.press(PING);
    host.frames(3);
    g.press(PING);
    host.variables().set_altitude_ft(3280.84);
    g.press(READ);
    const auto& ev = host.events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].gauge, "TestGauge");
    EXPECT_EQ(ev[0].module, "TestGauge");
    EXPECT_EQ(ev[0].id, 0x11000u);
    EXPECT_EQ(ev[0].value, 1);
    EXPECT_EQ(ev[0].frame, 0u);
    EXPECT_EQ(ev[1].value, 2);
    EXPECT_EQ(ev[1].frame, 3u);
    EXPECT_EQ(ev[2].id, 0x11001u) << "a variable record read inside a handler";
    EXPECT_EQ(ev[2].value, 1000);
}

TEST(PanelHostVariables, RecordsAreBoundAndReadFromTheStore) {
    Host host;
    Gauge& g = host.load(module("TestGauge"));
    EXPECT_EQ(g.registered_variables(), (std::vector<int32_t>{0x47, 0x49}));
    host.variables().set_latitude_deg(47.45);
    host.frame();
    host.frame();  // the record is read in update, the line shows it at draw
    EXPECT_EQ(g.element(LAT).text, "47450");
}

TEST(PanelHostSideBySide, ServicesActOnTheGaugeBeingCalled) {
    Host host;
    Gauge& test = host.load(module("TestGauge"));
    Gauge& other = host.load(module("Pelorin2"));
    host.variables().set(0x88, 12000);
    host.frame();
    test.press(PING);
    EXPECT_EQ(host.events().back().gauge, "TestGauge");
    EXPECT_EQ(other.mouse_areas().size(), 0u);
    EXPECT_EQ(test.mouse_areas().size(), 5u);
    EXPECT_EQ(other.slot_calls(host::SLOT_DRAW_ELEMENTS), 1u);
    EXPECT_EQ(test.slot_calls(host::SLOT_DRAW_ELEMENTS), 1u);
    EXPECT_EQ(host.find("Pelorin2"), &other);
    EXPECT_EQ(host.find("TestGauge"), &test);
}

TEST(PanelHostImages, PluggedBitmapSourceFillsRecords) {
    Host host;
    host.set_bitmap_source_factory([](const std::string& path) -> BitmapSource {
        EXPECT_NE(path.find(std::string("TestGauge") + platform::MODULE_EXTENSION), std::string::npos);
        return [](int id) -> std::optional<Bitmap> {
            if (id != 100) return std::nullopt;
            return Bitmap{2, 1, std::vector<uint8_t>(8, 0xff)};
        };
    });
    Gauge& g = host.load(module("TestGauge"));
    ASSERT_TRUE(g.element(ROOT).image->bitmap.has_value());
    EXPECT_EQ(g.element(ROOT).image->bitmap->width, 2);
    EXPECT_FALSE(g.element(PANEL).image->bitmap.has_value());
    g.set_bitmap_source(nullptr);
    EXPECT_FALSE(g.element(ROOT).image->bitmap.has_value());
}

TEST(PanelHostClock, AdvanceWrapsAtMidnight) {
    Host host;
    host.variables().set_clock(23, 59, 58);
    host.advance_clock(3);
    EXPECT_EQ(host.variables().get(6), 0.0);
    EXPECT_EQ(host.variables().get(7), 0.0);
    EXPECT_EQ(host.variables().get(5), 1.0);
    host.variables().set_clock(10, 0, 0);
    host.advance_clock(3600 + 61);
    EXPECT_EQ(host.variables().get(6), 11.0);
    EXPECT_EQ(host.variables().get(7), 1.0);
    EXPECT_EQ(host.variables().get(5), 1.0);
}

TEST(PanelHostImages, ModuleFileBitmapsReachTheImageRecords) {
    Host host;
    host.set_bitmap_source_factory(platform::module_bitmaps);
    Gauge& engines = host.load(module("Pelorin2"));
    if (!engines.element(0).image->bitmap) GTEST_SKIP() << "this build's modules carry no bitmaps";
    host.variables().set(0x143, 1);
    host.frame();
    struct Case {
        const char* element;
        int width, height;
    };
    const Case cases[] = {{"0", 266, 249}, {"park-brk", 65, 13}, {"n1-needle-1", 29, 2}};
    for (const Case& c : cases) {
        const HostImage* image = engines.element(*engines.element_index(c.element)).image;
        ASSERT_NE(image, nullptr) << c.element;
        ASSERT_TRUE(image->bitmap.has_value()) << c.element;
        EXPECT_EQ(image->bitmap->width, c.width) << c.element;
        EXPECT_EQ(image->bitmap->height, c.height) << c.element;
        EXPECT_EQ(image->bitmap->rgba.size(), size_t(c.width) * c.height * 4);
    }
    EXPECT_EQ(engines.element(*engines.element_index("park-brk")).image->resource_id, 12291)
        << "the memo's record follows the picture its variable picks";
    // A module without bitmaps gets records with ids only.
    Gauge& test = host.load(module("TestGauge"));
    EXPECT_FALSE(test.element(ROOT).image->bitmap.has_value());
}
