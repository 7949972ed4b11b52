// The panel host's own test gauge, "TestGauge": a small module that uses every
// service the real gauges use, so the host can be checked without them.
//
// Element tree (tree-order index, name its scripts give it in
// tests/scenarios/host/testgauge_names.inc):
//   0 root     static image 100, flags 1
//   1 counter  string, key changes on every third call only ("CALL n")
//   2 alt      string, source variable 0x49 (altitude, metres): the value as a
//              whole number; red above 1000, green otherwise
//   3 lat      string: the latitude variable record read (slot 40) in update,
//              in thousandths of a degree
//   4 panel    static image 200, hidden at load; toggled by the HIDE area
//   5 child    string under the hidden panel, always visible: "CHILD"
//   6 icon     icon 300, 3 pictures, source 0x148: picture = value / 1000
//   7 memo     icon 400, 2 pictures, source 0x143, no callback
//   8 needle   needle 500, source 0x88, value limited to 0..10000
//   9 sum      string with three source slots 0x12f 0x130 0x131: their sum
//
// Mouse areas (registration order; each 20 x 20 at the given corner):
//   PING (10,10)   key event 0x11000 with the click count, returns 1
//   REFUSE (40,10) returns 0
//   HIDE (10,40)   flips the panel's hidden bit at the next update, returns 1
//   READ (40,40)   reads the altitude record (slot 40) and sends it, in
//                  metres, as key event 0x11001; returns 1
//   DEAD (70,10)   no handler
#include "host/gauge_host.h"
#include "host/gauge_records.h"

#include <cstdio>

// The two exported records. The host writes its service table into the first
// entry of ImportTable.
GAUGE_EXPORT host::ModuleLinkage Linkage;
GAUGE_EXPORT host::ImportEntry ImportTable[2];
host::ImportEntry ImportTable[2] = {{host::IMPORT_PANELS_ID, nullptr}, {0, nullptr}};

namespace {

using namespace host;

constexpr uint32_t EVENT_PING = 0x11000;
constexpr uint32_t EVENT_READ = 0x11001;
constexpr double LATITUDE_UNITS_PER_DEGREE = 111130.4905;
constexpr uint32_t RED = 0x0000ff;
constexpr uint32_t GREEN = 0x00ff00;
constexpr double NEEDLE_TOP = 10000.0;
constexpr int COUNTER_KEY_PERIOD = 3;        // calls per change of the counter's key
constexpr int TEXT_MAX = 12;                 // max chars of every string here
constexpr int32_t TEXT_WIDTH = 80;           // pixels, every string
constexpr int32_t TEXT_HEIGHT = 10;          // pixels, every string
constexpr int32_t GAUGE_SIZE_VALUE = 160;

// Flags words of the elements.
constexpr uint32_t FLAGS_ROOT = 1;
constexpr uint32_t FLAGS_ELEMENT = 7;        // strings, the panel, the needle
constexpr uint32_t FLAGS_ICON = 6;

constexpr TextStyle TEXT_STYLE = {
    "OCR-A", 400, 1,
    0x25,                                    // centred both ways, single line
};
constexpr TextColours TEXT_COLOURS = {GREEN, 0, GREEN};   // foreground, background, highlight

const ServiceTable* services() { return services_of(ImportTable); }

extern GaugeHeader gauge_header;

const FailureEntry failures[] = {{1, 3}, {0, 0}};

SimVarRecord var_latitude = {0x47, 0, 0, 0.0, {0, 0, 0}};
SimVarRecord var_altitude = {0x49, 0, 0, 0.0, {0, 0, 0}};

int counter_calls = 0;
int ping_count = 0;
bool panel_hidden = true;

double HOSTCALL counter_cb(StringElement* e) {
    ++counter_calls;
    snprintf(e->text, TEXT_MAX + 1, "CALL %d", counter_calls);
    return counter_calls / COUNTER_KEY_PERIOD;
}

double HOSTCALL alt_cb(StringElement* e) {
    double metres = e->source[0].value;
    snprintf(e->text, TEXT_MAX + 1, "%d", static_cast<int>(metres));
    e->foreground = metres > 1000 ? RED : GREEN;
    return metres;
}

double HOSTCALL lat_cb(StringElement* e) {
    int milli = static_cast<int>(var_latitude.value / LATITUDE_UNITS_PER_DEGREE * 1000.0);
    snprintf(e->text, TEXT_MAX + 1, "%d", milli);
    return milli;
}

double HOSTCALL child_cb(StringElement* e) {
    snprintf(e->text, TEXT_MAX + 1, "CHILD");
    return 1;
}

double HOSTCALL sum_cb(StringElement* e) {
    double sum = e->source[0].value + e->source[1].value + e->source[2].value;
    snprintf(e->text, TEXT_MAX + 1, "%d", static_cast<int>(sum));
    return sum;
}

double HOSTCALL icon_cb(void* slot) {
    return static_cast<SourceVarSlot*>(slot)->value / 1000.0;
}

double HOSTCALL needle_cb(void* slot) {
    double v = static_cast<SourceVarSlot*>(slot)->value;
    return v < 0 ? 0 : v > NEEDLE_TOP ? NEEDLE_TOP : v;
}

int HOSTCALL ping_handler(int, int) {
    call_send_key_event(services(), EVENT_PING, ++ping_count);
    return 1;
}
int HOSTCALL refuse_handler(int, int) { return 0; }
int HOSTCALL hide_handler(int, int) {
    panel_hidden = !panel_hidden;
    return 1;
}
int HOSTCALL read_handler(int, int) {
    call_read_variable(services(), &var_altitude);
    call_send_key_event(services(), EVENT_READ, static_cast<int32_t>(var_altitude.value));
    return 1;
}

// Every element but the root has the one failure list.
constexpr ElementHeader element_header(int32_t type, int32_t resource_id, int32_t x, int32_t y, uint32_t flags,
                                       ElementHeader** children = nullptr) {
    return host::element_header(type, resource_id, x, y, &gauge_header, failures, flags, children);
}

constexpr StringElement text(int32_t x, int32_t y, StringCallbackFn callback, SourceIds sources = {}) {
    return host::string_element(element_header(ELEMENT_STRING, -1, x, y, FLAGS_ELEMENT), TEXT_WIDTH, TEXT_HEIGHT,
                                TEXT_MAX, callback, TEXT_STYLE, TEXT_COLOURS, sources);
}

//                                 x    y   callback  source variables
constinit StringElement counter = text(10,  70, counter_cb);
constinit StringElement alt =     text(10,  82, alt_cb,   {{0x49}});
constinit StringElement lat =     text(10,  94, lat_cb);
constinit StringElement child =   text(10, 120, child_cb);
constinit StringElement sum =     text(10, 132, sum_cb,   {{0x12f, 0x130, 0x131}});

ElementHeader* panel_children[] = {&child.header, nullptr};
constinit StaticImageElement panel = static_image_element(
    element_header(ELEMENT_STATIC_IMAGE, 200, 0, 110, FLAGS_ELEMENT | ELEMENT_HIDDEN, panel_children));

constexpr IconElement icon_at(int32_t resource_id, int32_t pictures, int32_t x, int32_t y, int32_t variable,
                              ValueCallbackFn callback) {
    return icon_element(element_header(ELEMENT_ICON, resource_id, x, y, FLAGS_ICON), variable, callback, pictures);
}

//                                   bitmap pictures  x    y  variable callback
constinit IconElement icon = icon_at(300,   3,        100, 10, 0x148,  icon_cb);
constinit IconElement memo = icon_at(400,   2,        100, 40, 0x143,  nullptr);

const NeedleScalePoint needle_scale[] = {
    // x    y    value      host words
    {120, 100,       0.0, {0, 0}},
    {140,  80,    5000.0, {0, 0}},
    {160, 100, NEEDLE_TOP, {0, 0}},
};
constexpr int32_t NEEDLE_PARAMETER = 6;
constinit NeedleElement needle = needle_element(element_header(ELEMENT_NEEDLE, 500, 140, 100, FLAGS_ELEMENT), 0x88,
                                                needle_cb, needle_scale, 3, NEEDLE_PARAMETER);

// The root alone has no failure list.
ElementHeader* root_children[] = {&counter.header, &alt.header, &lat.header, &panel.header,
                                  &icon.header, &memo.header, &needle.header, &sum.header, nullptr};
constinit StaticImageElement root = static_image_element(
    host::element_header(ELEMENT_STATIC_IMAGE, 100, 0, 0, &gauge_header, nullptr, FLAGS_ROOT, root_children));

MouseArea mouse_areas[] = {
    // type            x   y   w   h  cursor             help event mask               id handler         pad
    {MOUSE_LIST_OPEN,   0,  0,  0,  0, -1,                0,   0,                       0, nullptr,        0},
    {MOUSE_AREA,       10, 10, 20, 20, MOUSE_CURSOR_HAND, 0,   MOUSE_EVENT_LEFT_CLICK,  0, ping_handler,   0},
    {MOUSE_AREA,       40, 10, 20, 20, MOUSE_CURSOR_HAND, 0,   MOUSE_EVENT_LEFT_CLICK,  0, refuse_handler, 0},
    {MOUSE_AREA,       10, 40, 20, 20, MOUSE_CURSOR_HAND, 0,   MOUSE_EVENT_LEFT_CLICK,  0, hide_handler,   0},
    {MOUSE_AREA,       40, 40, 20, 20, MOUSE_CURSOR_HAND, 0,   MOUSE_EVENT_LEFT_CLICK,  0, read_handler,   0},
    {MOUSE_AREA,       70, 10, 20, 20, MOUSE_CURSOR_HAND, 0,   MOUSE_EVENT_LEFT_CLICK,  0, nullptr,        0},
    {MOUSE_LIST_CLOSE,  0,  0,  0,  0, -1,                0,   0,                       0, nullptr,        0},
};

void HOSTCALL gauge_query() { call_element_service(services(), SLOT_QUERY_ELEMENTS, &root.header); }

void HOSTCALL gauge_install(intptr_t parameter) {
    // A module may stay mapped between two loads in one process: start afresh.
    counter_calls = 0;
    ping_count = 0;
    panel_hidden = true;
    call_element_param_service(services(), SLOT_INSTALL_ELEMENTS, &root.header, parameter);
    call_register_mouse(services(), mouse_areas, &gauge_header, reinterpret_cast<char*>(&root.image) + 4);
    call_mouse_list_service(services(), SLOT_ACTIVATE_MOUSE, mouse_areas, &gauge_header);
}

void HOSTCALL gauge_initialize() {
    call_element_service(services(), SLOT_INITIALIZE_ELEMENTS, &root.header);
    call_register_variable(services(), &var_latitude);
    call_register_variable(services(), &var_altitude);
}

void HOSTCALL gauge_update() {
    call_element_service(services(), SLOT_UPDATE_ELEMENTS, &root.header);
    call_read_variable(services(), &var_latitude);
    if (panel_hidden) panel.header.flags |= ELEMENT_HIDDEN;
    else panel.header.flags &= ~ELEMENT_HIDDEN;
}

void HOSTCALL gauge_generate(intptr_t parameter) {
    call_element_param_service(services(), SLOT_GENERATE_ELEMENTS, &root.header, parameter);
}

void HOSTCALL gauge_draw() { call_element_service(services(), SLOT_DRAW_ELEMENTS, &root.header); }

void HOSTCALL gauge_kill() {
    call_mouse_list_service(services(), SLOT_REMOVE_MOUSE, mouse_areas, &gauge_header);
    call_element_service(services(), SLOT_KILL_ELEMENTS, &root.header);
}

void HOSTCALL module_hook() {}

ElementHeader* element_list[] = {&root.header, nullptr};

constinit GaugeHeader gauge_header = gauge_header_record(
    "TestGauge", element_list,
    {gauge_query, gauge_install, gauge_initialize, gauge_update, gauge_generate, gauge_draw, gauge_kill},
    GAUGE_SIZE_VALUE);

} // namespace

constinit host::ModuleLinkage Linkage = host::module_linkage(module_hook, module_hook, &gauge_header);
