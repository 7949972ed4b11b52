// The panel host's own test gauge, "TestGauge": a small module that uses every
// service the real gauges use, so the host can be checked without them.
//
// Element tree (tree-order index, name the host knows it by):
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

constexpr StringElement string_element(int x, int y, StringCallbackFn cb, int32_t var1 = 0,
                                       int32_t var2 = 0, int32_t var3 = 0) {
    StringElement s{};
    s.header.type = ELEMENT_STRING;
    s.header.resource_id = -1;
    s.header.x = x;
    s.header.y = y;
    s.header.gauge = &gauge_header;
    s.header.failures = failures;
    s.header.flags = 7;
    s.source[0].id = var1;
    s.source[1].id = var2;
    s.source[2].id = var3;
    s.callback = cb;
    s.width = 80;
    s.height = 10;
    s.foreground = GREEN;
    s.highlight = GREEN;
    s.font[0] = 'O'; s.font[1] = 'C'; s.font[2] = 'R'; s.font[3] = '-'; s.font[4] = 'A';
    s.font_weight = 400;
    s.charset = 1;
    s.format = 0x25;
    s.max_chars = TEXT_MAX;
    return s;
}

StringElement counter = string_element(10, 70, counter_cb);
StringElement alt = string_element(10, 82, alt_cb, 0x49);
StringElement lat = string_element(10, 94, lat_cb);
StringElement child = string_element(10, 120, child_cb);
StringElement sum = string_element(10, 132, sum_cb, 0x12f, 0x130, 0x131);

ElementHeader* panel_children[] = {&child.header, nullptr};
StaticImageElement panel = {
    {ELEMENT_STATIC_IMAGE, 200, 0, 110, 0, 0, 0, 0, &gauge_header, nullptr, panel_children, failures,
     7 | ELEMENT_HIDDEN, {0, 0}},
    nullptr, {0, 0, 0, 0}};

IconElement icon = {
    {ELEMENT_ICON, 300, 100, 10, 0, 0, 0, 0, &gauge_header, nullptr, nullptr, failures, 6, {0, 0}},
    {0x148, 0, 0, 0.0, 0, 0}, icon_cb, {0, 0, 0, 0, 0}, 3, {0, 0, 0, 0, 0}};
IconElement memo = {
    {ELEMENT_ICON, 400, 100, 40, 0, 0, 0, 0, &gauge_header, nullptr, nullptr, failures, 6, {0, 0}},
    {0x143, 0, 0, 0.0, 0, 0}, nullptr, {0, 0, 0, 0, 0}, 2, {0, 0, 0, 0, 0}};

const NeedleScalePoint needle_scale[] = {
    // x    y    value      host words
    {120, 100,       0.0, {0, 0}},
    {140,  80,    5000.0, {0, 0}},
    {160, 100, NEEDLE_TOP, {0, 0}},
};
NeedleElement needle = {
    {ELEMENT_NEEDLE, 500, 140, 100, 0, 0, 0, 0, &gauge_header, nullptr, nullptr, failures, 7, {0, 0}},
    {0x88, 0, 0, 0.0, 0, 0}, needle_cb, {0, 0, 0, 0, 0}, needle_scale, 3, 6, {}};

ElementHeader* root_children[] = {&counter.header, &alt.header, &lat.header, &panel.header,
                                  &icon.header, &memo.header, &needle.header, &sum.header, nullptr};
StaticImageElement root = {
    {ELEMENT_STATIC_IMAGE, 100, 0, 0, 0, 0, 0, 0, &gauge_header, nullptr, root_children, nullptr, 1, {0, 0}},
    nullptr, {0, 0, 0, 0}};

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

GaugeHeader gauge_header = {
    GAUGE_HEADER_VERSION, "TestGauge", element_list,
    gauge_query, gauge_install, gauge_initialize, gauge_update, gauge_generate, gauge_draw, gauge_kill,
    0, 160, {}};

} // namespace

host::ModuleLinkage Linkage = {LINKAGE_MODULE_ID, module_hook, module_hook, 0, 0, 0, &gauge_header, 0};
