// What the gauge hands the host: header, element tree, mouse areas, variable
// records, and the order in which its routines call the host's services.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fmc/cdu/cdu.h"
#include "fmc/frame/binding.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "stubbed_gauge.h"

using namespace host;

namespace {

// The FMC state as the module image holds it before any test has run.
FmcState state_at_load;

class CaptureStateAtLoad : public testing::Environment {
    void SetUp() override { state_at_load = fmc; }
};
const testing::Environment* const capture = testing::AddGlobalTestEnvironment(new CaptureStateAtLoad);

TEST(State, AtLoadPosRefInTheMiniStripWithAnEmptyTwoEntryRoute) {
    const FmcState& s = state_at_load;
    EXPECT_EQ(s.current_page, 6);
    EXPECT_EQ(s.display_mode, 0);
    EXPECT_EQ(s.bright_mode, 0);
    EXPECT_EQ(s.route_count, 1);
    EXPECT_EQ(s.route_first, 1);
    EXPECT_EQ(s.passed_index, 0);
    EXPECT_EQ(s.chosen_waypoint, 0);
    EXPECT_EQ(s.route_active, 0);
    EXPECT_EQ(s.route_executed, 0);
    EXPECT_STREQ(s.route_ident[0], "");
    EXPECT_STREQ(s.route_ident[1], "");
    EXPECT_STREQ(s.departure_airport, "");
    EXPECT_STREQ(s.destination_airport, "");
    EXPECT_EQ(std::string(s.scratchpad, sizeof s.scratchpad), std::string(sizeof s.scratchpad, '\0'));
    EXPECT_EQ(s.scratchpad_len, 0);
    for (int toggle : s.line_redraw_toggle) EXPECT_EQ(toggle, 0);
}

class Binding : public StubbedGauge {};

TEST_F(Binding, HeaderAndExportedRecords) {
    EXPECT_EQ(Linkage.module_id, 0x13);
    EXPECT_EQ(value_of(Linkage.gauge), &gauge_header);
    EXPECT_EQ(ImportTable[0].id, 0x0F);
    EXPECT_EQ(ImportTable[1].id, 0);
    EXPECT_EQ(value_of(ImportTable[1].table), nullptr);

    EXPECT_EQ(gauge_header.version, 610);
    EXPECT_STREQ(value_of(gauge_header.name), "HOV.FMC");
    EXPECT_EQ(gauge_header.size_value, 397);
    EXPECT_EQ(gauge_header.zero40, 0);
    EXPECT_EQ(value_of(gauge_header.elements)[0], &root_element.header);
    EXPECT_EQ(value_of(gauge_header.elements)[1], nullptr);
    EXPECT_EQ(value_of(gauge_header.update), &fmc_update);
}

struct ChildSpec {
    int32_t type;
    int32_t resource;
    int32_t x, y;
    uint32_t flags;
    int32_t width, height, max_chars;  // string elements only
    uint32_t colour;                   // initial foreground, string elements only
};

// Children of the root in order, as the panel layout gives them.
constexpr ChildSpec CHILDREN[ROOT_CHILDREN] = {
    //  type  resource  x    y    flags  width height max  colour
    {0, 12288, 83, 0, 7, 0, 0, 0, 0},
    {2, -1, 130, 25, 7, 220, 12, 27, 0x808000},    // title
    {2, -1, 130, 40, 7, 220, 12, 27, 0x808000},    // line 1 label
    {2, -1, 130, 54, 7, 220, 12, 27, 0xc3c3c3},
    {2, -1, 130, 68, 7, 220, 12, 27, 0x800080},    // line 2 label
    {2, -1, 130, 82, 7, 220, 12, 27, 0x800080},
    {2, -1, 130, 96, 7, 220, 12, 27, 0x808000},
    {2, -1, 130, 110, 7, 220, 12, 27, 0xc3c3c3},
    {2, -1, 130, 124, 7, 220, 12, 27, 0x808000},
    {2, -1, 130, 138, 7, 220, 12, 27, 0xc3c3c3},
    {2, -1, 130, 152, 7, 220, 12, 27, 0x808000},
    {2, -1, 130, 166, 7, 220, 12, 27, 0xc3c3c3},
    {2, -1, 130, 180, 7, 220, 12, 27, 0x808000},
    {2, -1, 130, 194, 7, 220, 12, 27, 0xc3c3c3},   // line 6 data
    {2, -1, 130, 209, 7, 220, 12, 27, 0x008000},   // scratchpad
    {2, -1, 25, 351, 7, 80, 10, 16, 0x00ff00},     // mini line 1
    {2, -1, 29, 368, 7, 85, 10, 17, 0x00ff00},     // mini line 2
    {4, 8192, 369, 226, 7, 0, 0, 0, 0},            // EXEC light
    {0, 16384, 0, 344, 3, 0, 0, 0, 0},             // mini frame
};

TEST_F(Binding, ElementTreeInOrder) {
    const ElementHeader& root = root_element.header;
    EXPECT_EQ(root.type, ELEMENT_STATIC_IMAGE);
    EXPECT_EQ(root.resource_id, 4096);
    EXPECT_EQ(root.x, 0);
    EXPECT_EQ(root.y, 0);
    EXPECT_EQ(root.flags, 1u);
    EXPECT_EQ(value_of(root.failures), nullptr);
    EXPECT_EQ(value_of(root.gauge), &gauge_header);
    ASSERT_EQ(value_of(root.children), root_children);
    EXPECT_EQ(root_children[ROOT_CHILDREN], nullptr);

    const FailureEntry* shared_failures = root_children[0]->failures;
    ASSERT_NE(shared_failures, nullptr);
    EXPECT_EQ(shared_failures[0].key, 1);
    EXPECT_EQ(shared_failures[0].action, 3);
    EXPECT_EQ(shared_failures[1].key, 0);
    EXPECT_EQ(shared_failures[1].action, 0);

    for (int i = 0; i < ROOT_CHILDREN; ++i) {
        SCOPED_TRACE("child " + std::to_string(i));
        const ChildSpec& want = CHILDREN[i];
        const ElementHeader* e = root_children[i];
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, want.type);
        EXPECT_EQ(e->resource_id, want.resource);
        EXPECT_EQ(e->x, want.x);
        EXPECT_EQ(e->y, want.y);
        EXPECT_EQ(e->flags, want.flags);
        EXPECT_EQ(value_of(e->failures), shared_failures);
        EXPECT_EQ(value_of(e->gauge), &gauge_header);
        EXPECT_EQ(value_of(e->children), nullptr);
        EXPECT_EQ(value_of(e->previous), nullptr);
        EXPECT_EQ(e->previous_x, 0);
        EXPECT_EQ(e->offset_x, 0);
        if (want.type != ELEMENT_STRING) continue;
        const auto* s = reinterpret_cast<const StringElement*>(e);
        EXPECT_EQ(s->width, want.width);
        EXPECT_EQ(s->height, want.height);
        EXPECT_EQ(s->max_chars, want.max_chars);
        EXPECT_EQ(s->foreground, want.colour);
        EXPECT_EQ(s->highlight, want.colour);
        EXPECT_EQ(s->background, 0u);
        EXPECT_STREQ(s->font, "OCR-A BT");
        EXPECT_EQ(s->font_weight, 400);
        EXPECT_EQ(s->charset, 1);
        EXPECT_EQ(s->format, 0x25u);
        EXPECT_EQ(s->source[0].id, 0);
        EXPECT_EQ(value_of(s->text), nullptr);
        EXPECT_NE(value_of(s->callback), nullptr);
    }

    // Each line is served by its own callback.
    auto callback = [](int child) { return value_of(reinterpret_cast<const StringElement*>(root_children[child])->callback); };
    EXPECT_EQ(callback(1), &title_line);
    const StringCallbackFn pair_callbacks[12] = {
        pair_line_callback<1, LINE_LABEL>, pair_line_callback<1, LINE_DATA>,
        pair_line_callback<2, LINE_LABEL>, pair_line_callback<2, LINE_DATA>,
        pair_line_callback<3, LINE_LABEL>, pair_line_callback<3, LINE_DATA>,
        pair_line_callback<4, LINE_LABEL>, pair_line_callback<4, LINE_DATA>,
        pair_line_callback<5, LINE_LABEL>, pair_line_callback<5, LINE_DATA>,
        pair_line_callback<6, LINE_LABEL>, pair_line_callback<6, LINE_DATA>,
    };
    for (int i = 0; i < 12; ++i) EXPECT_EQ(callback(2 + i), pair_callbacks[i]) << "child " << 2 + i;
    EXPECT_EQ(callback(14), &scratchpad_line);
    EXPECT_EQ(callback(15), &mini_line_1);
    EXPECT_EQ(callback(16), &mini_line_2);

    const auto* light = reinterpret_cast<const IconElement*>(root_children[CHILD_EXEC_LIGHT]);
    EXPECT_EQ(light->source.id, 0x6a);
    EXPECT_EQ(light->picture_count, 2);
    EXPECT_EQ(value_of(light->callback), &exec_light);
}

TEST_F(Binding, ExecLightFollowsTheExecutedFlag) {
    auto* light = reinterpret_cast<IconElement*>(root_children[CHILD_EXEC_LIGHT]);
    fmc.route_executed = 1;
    EXPECT_EQ(light->callback(&light->source), 0.0);   // picture 0, bright bar
    fmc.route_executed = 0;
    EXPECT_EQ(light->callback(&light->source), 1.0);   // picture 1, dim bar
}

// Keypad rows of the CDU face, left to right at x = 109 ... 368; '#' is CLR.
constexpr const char* KEYPAD_ROWS[4] = {"123ABCDEFG", "456HIJKLMN", "789OPQRSTU", ".0 VWXYZ#"};
constexpr int KEYPAD_X[10] = {109, 137, 165, 194, 223, 251, 281, 310, 339, 368};
constexpr int KEYPAD_Y[4] = {262, 291, 320, 349};
// Order of the keypad areas in the list after the display toggle.
constexpr char KEYPAD_ORDER[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ# .";

TEST_F(Binding, MouseAreasInOrderWithTheirPositionsAndKeys) {
    const MouseArea* list = mouse_list.entries;
    EXPECT_EQ(list[0].type, MOUSE_LIST_OPEN);
    EXPECT_EQ(list[0].x, 0);
    EXPECT_EQ(list[0].width, 0);
    EXPECT_EQ(list[0].cursor, -1);
    EXPECT_EQ(list[0].event_mask, 0);
    EXPECT_EQ(value_of(list[0].handler), nullptr);
    EXPECT_EQ(list[MOUSE_LIST_ENTRIES - 1].type, MOUSE_LIST_CLOSE);
    EXPECT_EQ(list[MOUSE_LIST_ENTRIES - 1].cursor, -1);
    EXPECT_EQ(value_of(list[MOUSE_LIST_ENTRIES - 1].handler), nullptr);

    const MouseArea* areas = list + 1;
    for (int i = 0; i < KEY_AREAS; ++i) {
        EXPECT_EQ(areas[i].type, MOUSE_AREA) << i;
        EXPECT_EQ(areas[i].cursor, 5) << i;
        EXPECT_EQ(areas[i].help_id, 0) << i;
        EXPECT_EQ(areas[i].event_mask, 0x20000000) << i;
        EXPECT_EQ(areas[i].event_id, 0) << i;
        ASSERT_NE(value_of(areas[i].handler), nullptr) << i;
    }

    EXPECT_EQ(areas[0].x, 10);
    EXPECT_EQ(areas[0].y, 325);
    EXPECT_EQ(areas[0].width, 70);
    EXPECT_EQ(areas[0].height, 50);
    EXPECT_EQ(value_of(areas[0].handler), &display_toggle);

    // Keypad: each area sits on its key of the face and types that key.
    for (int i = 0; i < 39; ++i) {
        char key = KEYPAD_ORDER[i];
        SCOPED_TRACE(std::string("key ") + key);
        int row = -1, column = -1;
        for (int r = 0; r < 4; ++r)
            if (const char* p = strchr(KEYPAD_ROWS[r], key)) row = r, column = static_cast<int>(p - KEYPAD_ROWS[r]);
        ASSERT_GE(row, 0);
        const MouseArea& a = areas[1 + i];
        EXPECT_EQ(a.x, KEYPAD_X[column]);
        EXPECT_EQ(a.y, KEYPAD_Y[row]);
        EXPECT_EQ(a.width, 25);
        EXPECT_EQ(a.height, 25);

        fmc_reset_state();
        fmc.current_page = PAGE_ROUTE;
        if (key == '#') {
            fmc.scratchpad_len = 1;
            copy_text(fmc.scratchpad, "A");
            EXPECT_EQ(a.handler(0, 0), 1);
            EXPECT_STREQ(fmc.scratchpad, " ");   // CLR blanks the typed character
        } else {
            EXPECT_EQ(a.handler(0, 0), 1);
            EXPECT_EQ(fmc.scratchpad[0], key);
            EXPECT_EQ(fmc.scratchpad_len, 1);
        }
    }

    const MouseHandlerFn line_keys[12] = {
        line_select_key<1, KEY_LEFT>, line_select_key<1, KEY_RIGHT>,
        line_select_key<2, KEY_LEFT>, line_select_key<2, KEY_RIGHT>,
        line_select_key<3, KEY_LEFT>, line_select_key<3, KEY_RIGHT>,
        line_select_key<4, KEY_LEFT>, line_select_key<4, KEY_RIGHT>,
        line_select_key<5, KEY_LEFT>, line_select_key<5, KEY_RIGHT>,
        line_select_key<6, KEY_LEFT>, line_select_key<6, KEY_RIGHT>,
    };
    const int line_key_y[6] = {51, 80, 108, 136, 164, 191};
    for (int i = 0; i < 12; ++i) {
        const MouseArea& a = areas[40 + i];
        EXPECT_EQ(a.x, i % 2 == 0 ? 88 : 370) << i;
        EXPECT_EQ(a.y, line_key_y[i / 2]) << i;
        EXPECT_EQ(a.width, 24) << i;
        EXPECT_EQ(a.height, 18) << i;
        EXPECT_EQ(value_of(a.handler), line_keys[i]) << i;
    }

    const MouseHandlerFn function_keys[8] = {brightness_key, route_key, legs_key, progress_key,
                                             pos_ref_key,    prev_key,  next_key, exec_key};
    const int function_key_x[8] = {96, 133, 170, 207, 244, 281, 318, 358};
    for (int i = 0; i < 8; ++i) {
        const MouseArea& a = areas[52 + i];
        EXPECT_EQ(a.x, function_key_x[i]) << i;
        EXPECT_EQ(a.y, 233) << i;
        EXPECT_EQ(a.width, 35) << i;
        EXPECT_EQ(a.height, 25) << i;
        EXPECT_EQ(value_of(a.handler), function_keys[i]) << i;
    }
}

TEST_F(Binding, RoutinesCallTheServicesInOrder) {
    ElementHeader* root = &root_element.header;

    gauge_header.query();
    gauge_header.install(77);
    ASSERT_EQ(stub.calls.size(), 4u);
    EXPECT_EQ(stub.calls[0].slot, SLOT_QUERY_ELEMENTS);
    EXPECT_EQ(stub.calls[0].first, root);
    EXPECT_EQ(stub.calls[1].slot, SLOT_INSTALL_ELEMENTS);
    EXPECT_EQ(stub.calls[1].first, root);
    EXPECT_EQ(stub.calls[1].third, 77);
    // The mouse areas are registered against the image the host filled in.
    EXPECT_EQ(stub.calls[2].slot, SLOT_REGISTER_MOUSE);
    EXPECT_EQ(stub.calls[2].first, mouse_list.entries);
    EXPECT_EQ(stub.calls[2].second, &gauge_header);
    EXPECT_EQ(stub.calls[2].third, reinterpret_cast<intptr_t>(stub.background_image) + 4);
    EXPECT_EQ(stub.calls[3].slot, SLOT_ACTIVATE_MOUSE);
    EXPECT_EQ(stub.calls[3].first, mouse_list.entries);
    EXPECT_EQ(stub.calls[3].second, &gauge_header);

    stub.calls.clear();
    gauge_header.initialize();
    const int32_t variable_ids[SIM_VAR_COUNT] = {0x12f, 0x131, 0x130, 0x132, 6,    7,     5,
                                                 0x150, 0x157, 0x158, 0x47,  0x48, 0x47,  0x48,
                                                 0x52,  0x49,  2,     0x3d,  0x124, 0x12a, 0x122};
    ASSERT_EQ(stub.calls.size(), 1u + SIM_VAR_COUNT);
    EXPECT_EQ(stub.calls[0].slot, SLOT_INITIALIZE_ELEMENTS);
    EXPECT_EQ(stub.calls[0].first, root);
    for (int i = 0; i < SIM_VAR_COUNT; ++i) {
        const ServiceCall& c = stub.calls[1 + i];
        EXPECT_EQ(c.slot, SLOT_REGISTER_VARIABLE) << i;
        EXPECT_EQ(c.first, &sim_vars[i]) << i;
        EXPECT_EQ(sim_vars[i].id, variable_ids[i]) << i;
    }

    stub.calls.clear();
    gauge_header.generate(5);
    gauge_header.draw();
    gauge_header.kill();
    ASSERT_EQ(stub.calls.size(), 4u);
    EXPECT_EQ(stub.calls[0].slot, SLOT_GENERATE_ELEMENTS);
    EXPECT_EQ(stub.calls[0].first, root);
    EXPECT_EQ(stub.calls[0].third, 5);
    EXPECT_EQ(stub.calls[1].slot, SLOT_DRAW_ELEMENTS);
    EXPECT_EQ(stub.calls[2].slot, SLOT_REMOVE_MOUSE);
    EXPECT_EQ(stub.calls[2].first, mouse_list.entries);
    EXPECT_EQ(stub.calls[2].second, &gauge_header);
    EXPECT_EQ(stub.calls[3].slot, SLOT_KILL_ELEMENTS);
    EXPECT_EQ(stub.calls[3].first, root);
    EXPECT_TRUE(stub.key_events.empty());
}

TEST_F(Binding, DisplayToggleSendsItsKeyEventOnEachClick) {
    EXPECT_EQ(display_toggle(0, 0), 1);
    EXPECT_EQ(fmc.display_mode, 1);
    EXPECT_EQ(display_toggle(0, 0), 0);
    EXPECT_EQ(fmc.display_mode, 0);
    EXPECT_EQ(display_toggle(0, 0), 1);
    const KeyEvent toggle{0x10174, 0};
    EXPECT_EQ(stub.key_events, (std::vector<KeyEvent>{toggle, toggle, toggle}));
}

} // namespace
