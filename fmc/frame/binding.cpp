// The flight management gauge's binding to the host: exported records, the
// gauge header and its routines, the element tree, the mouse-area list and the
// simulator-variable records.
//
// All records are built at compile time (constinit) so that they are complete
// the moment the module is loaded: the host reads `Linkage` and follows its
// pointers before any routine of ours has run.
#include "fmc/frame/binding.h"

#include "host/gauge_records.h"

#include "fmc/cdu/cdu.h"
#include "fmc/frame/fmc_state.h"

using namespace host;

namespace {

constexpr int32_t GAUGE_SIZE_VALUE = 397;   // the full CDU face is 397 pixels wide
constexpr int32_t FAILURE_KEY = 1;          // failure entry of every element but the root
constexpr int32_t FAILURE_ACTION = 3;
constexpr int32_t EXEC_LIGHT_VARIABLE = 0x6a;
constexpr int32_t EXEC_LIGHT_PICTURES = 2;  // 0 bright bar, 1 dim bar

// Bitmap resource ids (the module carries them; see resources/).
constexpr int32_t BITMAP_CDU_FACE = 4096;      // 397 x 382, the full CDU
constexpr int32_t BITMAP_EXEC_LIGHT = 8192;    // 23 x 7, pictures 8192 and 8195
constexpr int32_t BITMAP_LEGENDS = 12288;      // 315 x 382, the lit key legends
constexpr int32_t BITMAP_MINI_FRAME = 16384;   // 135 x 38, the two-line strip

// Flags words of the elements.
constexpr uint32_t FLAGS_ROOT = 1;
constexpr uint32_t FLAGS_MINI_FRAME = 3;
constexpr uint32_t FLAGS_ELEMENT = 7;

// Text attributes shared by every string element.
constexpr TextStyle SCREEN_STYLE = {
    "OCR-A BT", 400, 1,
    0x25,                    // centred both ways, single line
};

void HOSTCALL module_init() {}
void HOSTCALL module_deinit() {}

void HOSTCALL gauge_query();
void HOSTCALL gauge_install(intptr_t parameter);
void HOSTCALL gauge_initialize();
void HOSTCALL gauge_generate(intptr_t parameter);
void HOSTCALL gauge_draw();
void HOSTCALL gauge_kill();

} // namespace

extern constinit ElementHeader* gauge_elements[2];
extern constinit const FailureEntry element_failures[2];

// ---------------------------------------------------------------------------
// Gauge header and exported records.

constinit GaugeHeader gauge_header = gauge_header_record(
    "HOV.FMC", gauge_elements,
    {gauge_query, gauge_install, gauge_initialize, fmc_update, gauge_generate, gauge_draw, gauge_kill},
    GAUGE_SIZE_VALUE);

constinit ModuleLinkage Linkage = module_linkage(module_init, module_deinit, &gauge_header);

// The host writes its service table into the first entry's pointer.
constinit ImportEntry ImportTable[2] = {{IMPORT_PANELS_ID, nullptr}, {0, nullptr}};

const ServiceTable* host_services() { return services_of(ImportTable); }

// ---------------------------------------------------------------------------
// Element records.

constinit const FailureEntry element_failures[2] = {{FAILURE_KEY, FAILURE_ACTION}, {0, 0}};

namespace {

// Every element of the module belongs to its one gauge header.
constexpr ElementHeader element_header(int32_t type, int32_t resource, int32_t x, int32_t y,
                                       const FailureEntry* failures, uint32_t flags,
                                       ElementHeader** children = nullptr) {
    return host::element_header(type, resource, x, y, &gauge_header, failures, flags, children);
}

constexpr StaticImageElement static_image(int32_t resource, int32_t x, int32_t y, uint32_t flags,
                                          const FailureEntry* failures,
                                          ElementHeader** children = nullptr) {
    return static_image_element(element_header(ELEMENT_STATIC_IMAGE, resource, x, y, failures, flags, children));
}

// A screen line; its colour starts as `colour` and is the callback's from then on.
constexpr StringElement string_element(int32_t x, int32_t y, int32_t width, int32_t height,
                                       StringCallbackFn callback, int32_t max_chars,
                                       uint32_t colour) {
    return host::string_element(element_header(ELEMENT_STRING, -1, x, y, element_failures, FLAGS_ELEMENT), width,
                                height, max_chars, callback, SCREEN_STYLE, {colour, 0, colour});
}

constexpr IconElement icon_element(int32_t resource, int32_t x, int32_t y, int32_t variable,
                                   ValueCallbackFn callback, int32_t pictures) {
    return host::icon_element(element_header(ELEMENT_ICON, resource, x, y, element_failures, FLAGS_ELEMENT),
                              variable, callback, pictures);
}

} // namespace

constinit StaticImageElement root_element =
    static_image(BITMAP_CDU_FACE, 0, 0, FLAGS_ROOT, nullptr, root_children);
constinit StaticImageElement legends_element = static_image(BITMAP_LEGENDS, 83, 0, FLAGS_ELEMENT, element_failures);

// Children 1..16: the screen lines and the two mini-strip lines.
constinit StringElement screen_elements[SCREEN_STRING_ELEMENTS] = {
    //             x    y    width height callback                                   max  initial colour (dim, the strip bright)
    string_element(130, 25,  220,  12,    title_line,                                27,  COLOUR_CYAN[0]),
    string_element(130, 40,  220,  12,    pair_line_callback<1, LINE_LABEL>,        27,  COLOUR_CYAN[0]),
    string_element(130, 54,  220,  12,    pair_line_callback<1, LINE_DATA>,         27,  COLOUR_WHITE[0]),
    string_element(130, 68,  220,  12,    pair_line_callback<2, LINE_LABEL>,        27,  COLOUR_MAGENTA[0]),
    string_element(130, 82,  220,  12,    pair_line_callback<2, LINE_DATA>,         27,  COLOUR_MAGENTA[0]),
    string_element(130, 96,  220,  12,    pair_line_callback<3, LINE_LABEL>,        27,  COLOUR_CYAN[0]),
    string_element(130, 110, 220,  12,    pair_line_callback<3, LINE_DATA>,         27,  COLOUR_WHITE[0]),
    string_element(130, 124, 220,  12,    pair_line_callback<4, LINE_LABEL>,        27,  COLOUR_CYAN[0]),
    string_element(130, 138, 220,  12,    pair_line_callback<4, LINE_DATA>,         27,  COLOUR_WHITE[0]),
    string_element(130, 152, 220,  12,    pair_line_callback<5, LINE_LABEL>,        27,  COLOUR_CYAN[0]),
    string_element(130, 166, 220,  12,    pair_line_callback<5, LINE_DATA>,         27,  COLOUR_WHITE[0]),
    string_element(130, 180, 220,  12,    pair_line_callback<6, LINE_LABEL>,        27,  COLOUR_CYAN[0]),
    string_element(130, 194, 220,  12,    pair_line_callback<6, LINE_DATA>,         27,  COLOUR_WHITE[0]),
    string_element(130, 209, 220,  12,    scratchpad_line,                           27,  COLOUR_GREEN[0]),
    // The clock line formats 17 characters into a line declared for 16; the
    // host's buffer holds max + 2 bytes, and the line is written within them.
    string_element(25,  351, 80,   10,    mini_line_1,                               16,  COLOUR_GREEN[1]),
    string_element(29,  368, 85,   10,    mini_line_2,                               17,  COLOUR_GREEN[1]),
};

constinit IconElement exec_light_element =
    icon_element(BITMAP_EXEC_LIGHT, 369, 226, EXEC_LIGHT_VARIABLE, exec_light, EXEC_LIGHT_PICTURES);
constinit StaticImageElement mini_frame_element =
    static_image(BITMAP_MINI_FRAME, 0, 344, FLAGS_MINI_FRAME, element_failures);

constinit ElementHeader* root_children[ROOT_CHILDREN + 1] = {
    &legends_element.header,
    &screen_elements[0].header,  &screen_elements[1].header,  &screen_elements[2].header,
    &screen_elements[3].header,  &screen_elements[4].header,  &screen_elements[5].header,
    &screen_elements[6].header,  &screen_elements[7].header,  &screen_elements[8].header,
    &screen_elements[9].header,  &screen_elements[10].header, &screen_elements[11].header,
    &screen_elements[12].header, &screen_elements[13].header, &screen_elements[14].header,
    &screen_elements[15].header,
    &exec_light_element.header,
    &mini_frame_element.header,
    nullptr,
};

constinit ElementHeader* gauge_elements[2] = {&root_element.header, nullptr};

// ---------------------------------------------------------------------------
// Mouse areas.

namespace {

struct KeyArea {
    int32_t x, y;            // top-left corner, gauge pixels
    int32_t width, height;   // pixels
    MouseHandlerFn handler;
};

constexpr int32_t KEY = 25;          // keypad keys are 25 x 25
constexpr int32_t LSK_W = 24;        // line-select keys are 24 x 18
constexpr int32_t LSK_H = 18;
constexpr int32_t FKEY_W = 35;       // function keys are 35 x 25
constexpr int32_t FKEY_H = 25;

// Keypad columns and rows.
constexpr int32_t C0 = 109, C1 = 137, C2 = 165, C3 = 194, C4 = 223, C5 = 251, C6 = 281, C7 = 310,
                  C8 = 339, C9 = 368;
constexpr int32_t R0 = 262, R1 = 291, R2 = 320, R3 = 349;
// Line-select key columns and rows.
constexpr int32_t LSK_LEFT = 88, LSK_RIGHT = 370;
constexpr int32_t L1 = 51, L2 = 80, L3 = 108, L4 = 136, L5 = 164, L6 = 191;
constexpr int32_t FKEY_Y = 233;

// The clickable areas in the order the host is given them.
constexpr KeyArea KEY_AREA_TABLE[KEY_AREAS] = {
    //  x          y       width   height  handler
    {10,         325,    70,     50,     display_toggle},
    {C1,         R3,     KEY,    KEY,    character_key<'0'>},
    {C0,         R0,     KEY,    KEY,    character_key<'1'>},
    {C1,         R0,     KEY,    KEY,    character_key<'2'>},
    {C2,         R0,     KEY,    KEY,    character_key<'3'>},
    {C0,         R1,     KEY,    KEY,    character_key<'4'>},
    {C1,         R1,     KEY,    KEY,    character_key<'5'>},
    {C2,         R1,     KEY,    KEY,    character_key<'6'>},
    {C0,         R2,     KEY,    KEY,    character_key<'7'>},
    {C1,         R2,     KEY,    KEY,    character_key<'8'>},
    {C2,         R2,     KEY,    KEY,    character_key<'9'>},
    {C3,         R0,     KEY,    KEY,    character_key<'A'>},
    {C4,         R0,     KEY,    KEY,    character_key<'B'>},
    {C5,         R0,     KEY,    KEY,    character_key<'C'>},
    {C6,         R0,     KEY,    KEY,    character_key<'D'>},
    {C7,         R0,     KEY,    KEY,    character_key<'E'>},
    {C8,         R0,     KEY,    KEY,    character_key<'F'>},
    {C9,         R0,     KEY,    KEY,    character_key<'G'>},
    {C3,         R1,     KEY,    KEY,    character_key<'H'>},
    {C4,         R1,     KEY,    KEY,    character_key<'I'>},
    {C5,         R1,     KEY,    KEY,    character_key<'J'>},
    {C6,         R1,     KEY,    KEY,    character_key<'K'>},
    {C7,         R1,     KEY,    KEY,    character_key<'L'>},
    {C8,         R1,     KEY,    KEY,    character_key<'M'>},
    {C9,         R1,     KEY,    KEY,    character_key<'N'>},
    {C3,         R2,     KEY,    KEY,    character_key<'O'>},
    {C4,         R2,     KEY,    KEY,    character_key<'P'>},
    {C5,         R2,     KEY,    KEY,    character_key<'Q'>},
    {C6,         R2,     KEY,    KEY,    character_key<'R'>},
    {C7,         R2,     KEY,    KEY,    character_key<'S'>},
    {C8,         R2,     KEY,    KEY,    character_key<'T'>},
    {C9,         R2,     KEY,    KEY,    character_key<'U'>},
    {C3,         R3,     KEY,    KEY,    character_key<'V'>},
    {C4,         R3,     KEY,    KEY,    character_key<'W'>},
    {C5,         R3,     KEY,    KEY,    character_key<'X'>},
    {C6,         R3,     KEY,    KEY,    character_key<'Y'>},
    {C7,         R3,     KEY,    KEY,    character_key<'Z'>},
    {C8,         R3,     KEY,    KEY,    clear_key},
    {C2,         R3,     KEY,    KEY,    character_key<' '>},
    {C0,         R3,     KEY,    KEY,    character_key<'.'>},
    {LSK_LEFT,   L1,     LSK_W,  LSK_H,  line_select_key<1, KEY_LEFT>},
    {LSK_RIGHT,  L1,     LSK_W,  LSK_H,  line_select_key<1, KEY_RIGHT>},
    {LSK_LEFT,   L2,     LSK_W,  LSK_H,  line_select_key<2, KEY_LEFT>},
    {LSK_RIGHT,  L2,     LSK_W,  LSK_H,  line_select_key<2, KEY_RIGHT>},
    {LSK_LEFT,   L3,     LSK_W,  LSK_H,  line_select_key<3, KEY_LEFT>},
    {LSK_RIGHT,  L3,     LSK_W,  LSK_H,  line_select_key<3, KEY_RIGHT>},
    {LSK_LEFT,   L4,     LSK_W,  LSK_H,  line_select_key<4, KEY_LEFT>},
    {LSK_RIGHT,  L4,     LSK_W,  LSK_H,  line_select_key<4, KEY_RIGHT>},
    {LSK_LEFT,   L5,     LSK_W,  LSK_H,  line_select_key<5, KEY_LEFT>},
    {LSK_RIGHT,  L5,     LSK_W,  LSK_H,  line_select_key<5, KEY_RIGHT>},
    {LSK_LEFT,   L6,     LSK_W,  LSK_H,  line_select_key<6, KEY_LEFT>},
    {LSK_RIGHT,  L6,     LSK_W,  LSK_H,  line_select_key<6, KEY_RIGHT>},
    {96,         FKEY_Y, FKEY_W, FKEY_H, brightness_key},
    {133,        FKEY_Y, FKEY_W, FKEY_H, route_key},
    {170,        FKEY_Y, FKEY_W, FKEY_H, legs_key},
    {207,        FKEY_Y, FKEY_W, FKEY_H, progress_key},
    {244,        FKEY_Y, FKEY_W, FKEY_H, pos_ref_key},
    {281,        FKEY_Y, FKEY_W, FKEY_H, prev_key},
    {318,        FKEY_Y, FKEY_W, FKEY_H, next_key},
    {358,        FKEY_Y, FKEY_W, FKEY_H, exec_key},
};

constexpr int32_t NO_CURSOR = -1;

constexpr MouseArea list_end(int32_t type) {
    MouseArea m{};
    m.type = type;
    m.cursor = NO_CURSOR;
    return m;
}

constexpr MouseList build_mouse_list() {
    MouseList list{};
    list.entries[0] = list_end(MOUSE_LIST_OPEN);
    for (int i = 0; i < KEY_AREAS; ++i) {
        MouseArea& m = list.entries[i + 1];
        m.type = MOUSE_AREA;
        m.x = KEY_AREA_TABLE[i].x;
        m.y = KEY_AREA_TABLE[i].y;
        m.width = KEY_AREA_TABLE[i].width;
        m.height = KEY_AREA_TABLE[i].height;
        m.cursor = MOUSE_CURSOR_HAND;
        m.event_mask = MOUSE_EVENT_LEFT_CLICK;
        m.handler = KEY_AREA_TABLE[i].handler;
    }
    list.entries[MOUSE_LIST_ENTRIES - 1] = list_end(MOUSE_LIST_CLOSE);
    return list;
}

} // namespace

constinit MouseList mouse_list = build_mouse_list();

// ---------------------------------------------------------------------------
// Simulator variables, registered in this order.

constinit SimVarRecord sim_vars[SIM_VAR_COUNT] = {
    //  id       meaning
    {0x12f, 0, 0, 0.0, {}},  // fuel quantity, first tank
    {0x131, 0, 0, 0.0, {}},  // fuel quantity, second tank
    {0x130, 0, 0, 0.0, {}},  // fuel quantity, third tank
    {0x132, 0, 0, 0.0, {}},  // fuel weight factor
    {6,     0, 0, 0.0, {}},  // clock hours
    {7,     0, 0, 0.0, {}},  // clock minutes
    {5,     0, 0, 0.0, {}},  // clock seconds
    {0x150, 0, 0, 0.0, {}},  // RATE
    {0x157, 0, 0, 0.0, {}},  // wind speed, knots
    {0x158, 0, 0, 0.0, {}},  // wind direction, degrees
    {0x47,  0, 0, 0.0, {}},  // latitude
    {0x48,  0, 0, 0.0, {}},  // longitude
    {0x47,  0, 0, 0.0, {}},  // latitude, for the leg from the aircraft
    {0x48,  0, 0, 0.0, {}},  // longitude, for the leg from the aircraft
    {0x52,  0, 0, 0.0, {}},  // magnetic variation, degrees
    {0x49,  0, 0, 0.0, {}},  // altitude, metres
    {2,     0, 0, 0.0, {}},  // ground elevation, metres x 256
    {0x3d,  0, 0, 0.0, {}},  // airspeed, knots
    {0x124, 0, 0, 0.0, {}},  // fuel capacity, first tank
    {0x12a, 0, 0, 0.0, {}},  // fuel capacity, second tank
    {0x122, 0, 0, 0.0, {}},  // fuel capacity, third tank
};

double sim_var_value(SimVar var) { return sim_vars[var].value; }

double read_sim_var(SimVar var) {
    if (const ServiceTable* t = host_services()) call_read_variable(t, &sim_vars[var]);
    return sim_vars[var].value;
}

void send_key_event(uint32_t event_id, int32_t value) {
    if (const ServiceTable* t = host_services()) call_send_key_event(t, event_id, value);
}

// ---------------------------------------------------------------------------
// Gauge routines. The service table is written by the host before it calls
// any of them; the checks only keep a module loaded by something else from
// jumping through a null table.

namespace {

ElementHeader* root() { return &root_element.header; }

void HOSTCALL gauge_query() {
    if (const ServiceTable* t = host_services()) call_element_service(t, SLOT_QUERY_ELEMENTS, root());
}

void HOSTCALL gauge_install(intptr_t parameter) {
    const ServiceTable* t = host_services();
    if (t == nullptr) return;
    call_element_param_service(t, SLOT_INSTALL_ELEMENTS, root(), parameter);
    // The host has now filled in the background's image pointer; the mouse
    // areas are registered against that image.
    void* image_plus_4 = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(root_element.image) + 4);
    call_register_mouse(t, mouse_list.entries, &gauge_header, image_plus_4);
    call_mouse_list_service(t, SLOT_ACTIVATE_MOUSE, mouse_list.entries, &gauge_header);
}

void HOSTCALL gauge_initialize() {
    const ServiceTable* t = host_services();
    if (t == nullptr) return;
    call_element_service(t, SLOT_INITIALIZE_ELEMENTS, root());
    for (SimVarRecord& record : sim_vars) call_register_variable(t, &record);
}

void HOSTCALL gauge_generate(intptr_t parameter) {
    if (const ServiceTable* t = host_services())
        call_element_param_service(t, SLOT_GENERATE_ELEMENTS, root(), parameter);
}

void HOSTCALL gauge_draw() {
    if (const ServiceTable* t = host_services()) call_element_service(t, SLOT_DRAW_ELEMENTS, root());
}

void HOSTCALL gauge_kill() {
    const ServiceTable* t = host_services();
    if (t == nullptr) return;
    call_mouse_list_service(t, SLOT_REMOVE_MOUSE, mouse_list.entries, &gauge_header);
    call_element_service(t, SLOT_KILL_ELEMENTS, root());
}

} // namespace

// ---------------------------------------------------------------------------
// Display toggle and EXEC light.

namespace {
constexpr int DISPLAY_MODES = 2;   // 0 mini strip, 1 full CDU
}

int HOSTCALL display_toggle(int, int) {
    fmc.display_mode += 1;
    send_key_event(KEY_DISPLAY_TOGGLE, 0);
    if (fmc.display_mode >= DISPLAY_MODES) fmc.display_mode = 0;
    return fmc.display_mode;
}

double HOSTCALL exec_light(void*) {
    constexpr double PICTURE_BRIGHT = 0.0;
    constexpr double PICTURE_DIM = 1.0;
    return fmc.route_executed == 1 ? PICTURE_BRIGHT : PICTURE_DIM;
}

namespace {
void set_hidden(ElementHeader* e, bool hidden) {
    if (hidden) e->flags |= ELEMENT_HIDDEN;
    else e->flags &= ~ELEMENT_HIDDEN;
}
} // namespace

void apply_display_mode() {
    bool mini = fmc.display_mode != 1;
    // The full CDU: its face, the lit legends, the title, the twelve
    // line-pair lines, the scratchpad and the EXEC light.
    set_hidden(&root_element.header, mini);
    set_hidden(&legends_element.header, mini);
    for (int i = CHILD_TITLE; i <= CHILD_SCRATCHPAD; ++i) set_hidden(&screen_elements[i - 1].header, mini);
    set_hidden(&exec_light_element.header, mini);
    // The mini strip: its two lines and its frame.
    set_hidden(&screen_elements[CHILD_MINI_LINE_1 - 1].header, !mini);
    set_hidden(&screen_elements[CHILD_MINI_LINE_2 - 1].header, !mini);
    set_hidden(&mini_frame_element.header, !mini);
}

#if defined(_WIN32)
// The module's load hook: nothing to set up, every record is complete at load.
extern "C" int __stdcall DllMain(void*, unsigned long, void*) { return 1; }
#endif
