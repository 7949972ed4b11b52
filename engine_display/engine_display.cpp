// The engine display gauge: its static description records (gauge header,
// element tree, needle scales) and its element callbacks.
//
// Everything the host needs is static data here. The host writes only into
// the fields it owns (text buffers, image pointers, source-variable values,
// the host words) and reads the rest; the gauge itself never changes a record
// after load and keeps no state between calls.
#include "engine_display/engine_display.h"

#include "host/gauge_records.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#ifndef PELORIN_GAUGE_NAME
#error "PELORIN_GAUGE_NAME must name the gauge this build registers"
#endif
#ifndef PELORIN_FUEL_FLOW_DIVISOR
#error "PELORIN_FUEL_FLOW_DIVISOR must give this build's fuel-flow divisor"
#endif

namespace pelorin {

using host::ElementHeader;
using host::FailureEntry;
using host::GaugeHeader;
using host::IconElement;
using host::NeedleElement;
using host::NeedleScalePoint;
using host::StaticImageElement;
using host::StringElement;

// ---------------------------------------------------------------------------
// Build settings and scales.

constexpr double FUEL_FLOW_DIVISOR = PELORIN_FUEL_FLOW_DIVISOR;

constexpr int32_t GAUGE_SIZE_VALUE = 100;

constexpr double N1_PER_PERCENT = 163.84;     // N1 and N2 variables: 16384 = 100 %
constexpr double EGT_PER_DEGREE = 19.05;      // EGT variable per degree Celsius
constexpr double POUNDS_PER_KG = 2.2046;
constexpr double FUEL_POUNDS_PER_UNIT = 6.6015; // tank quantity unit in pounds
constexpr double CL_PER_PERCENT = 156.0;      // CL reads 105 at 100 % N1

constexpr double READOUT_LIMIT = 999.0;       // EGT and fuel flow never show 4 digits
constexpr double CL_LIMIT = 110.0;            // percent
constexpr double N1_NEEDLE_TOP = 17365.0;     // variable units, top of the N1 scale
constexpr double EGT_NEEDLE_TOP = 20000.0;    // variable units, top of the EGT scale

// Flaps handle positions (0 .. 16383) that bound the four flap pictures.
constexpr double FLAPS_STAGE_3_FROM = 10001.0;
constexpr double FLAPS_FULL = 16383.0;

// Simulator variables named in the source slots. Engine 2's ids are engine 1's
// plus ENGINE_2_OFFSET.
constexpr int32_t ENGINE_2_OFFSET = 0x23;
constexpr int32_t VAR_N1_1 = 0x88;
constexpr int32_t VAR_N2_1 = 0x87;
constexpr int32_t VAR_EGT_1 = 0x90;
constexpr int32_t VAR_FUEL_FLOW_1 = 0x8a;
constexpr int32_t VAR_N1_2 = VAR_N1_1 + ENGINE_2_OFFSET;
constexpr int32_t VAR_N2_2 = VAR_N2_1 + ENGINE_2_OFFSET;
constexpr int32_t VAR_EGT_2 = VAR_EGT_1 + ENGINE_2_OFFSET;
constexpr int32_t VAR_FUEL_FLOW_2 = VAR_FUEL_FLOW_1 + ENGINE_2_OFFSET;
constexpr int32_t VAR_FUEL_TANK_1 = 0x12f;
constexpr int32_t VAR_FUEL_TANK_2 = 0x130;
constexpr int32_t VAR_FUEL_TANK_3 = 0x131;
constexpr int32_t VAR_PARKING_BRAKE = 0x143;  // 0 or 1: the memo's picture index
constexpr int32_t VAR_FLAPS_HANDLE = 0x148;

// Bitmap resources.
constexpr int32_t BITMAP_BACKGROUND = 4096;   // 266 x 249
constexpr int32_t BITMAP_NEEDLE = 8192;       // 29 x 2
constexpr int32_t BITMAP_PARK_BRK = 12288;    // 65 x 13, 2 pictures
constexpr int32_t BITMAP_FLAPS = 16384;       // 81 x 53, 4 pictures

// Element flags (host-defined bits).
constexpr uint32_t FLAGS_ROOT = 4;
constexpr uint32_t FLAGS_NEEDLE = 7;
constexpr uint32_t FLAGS_TEXT_OR_ICON = 6;

// Readout text appearance.
constexpr host::TextStyle READOUT_STYLE = {
    "Courier New Bold", 400, 1,
    0x25,                                      // centred both ways, single line
};
constexpr host::TextColours READOUT_COLOURS = {
    0x008000,                                  // green (0x00BBGGRR)
    0,                                         // background
    0x5c5c5c,                                  // highlight
};
constexpr int32_t READOUT_HEIGHT = 14;         // pixels
constexpr int32_t ENGINE_READOUT_WIDTH = 33;   // pixels
constexpr int32_t ENGINE_READOUT_CHARS = 3;
constexpr int32_t WIDE_READOUT_WIDTH = 40;     // pixels, CL and FOB
constexpr int32_t WIDE_READOUT_CHARS = 5;

constexpr int32_t NEEDLE_SCALE_POINTS = 3;
constexpr int32_t NEEDLE_PARAMETER = 6;
constexpr int32_t PARK_BRK_PICTURES = 2;
constexpr int32_t FLAPS_PICTURES = 4;

// Room for any formatted readout before it is cut to its element's maximum.
constexpr int READOUT_SCRATCH = 64;

// ---------------------------------------------------------------------------
// Value helpers.

// A double truncated toward zero into an int. NaN gives 0 and values beyond
// the int range stop at its ends, so a wild variable can never turn into an
// undefined conversion.
int truncate_to_int(double q) {
    if (std::isnan(q)) return 0;
    if (q >= 2147483647.0) return 2147483647;
    if (q <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(q);
}

// The current value the host keeps in a source-variable slot.
double slot_value(const void* slot) {
    if (slot == nullptr) return 0.0;
    return static_cast<const host::SourceVarSlot*>(slot)->value;
}

// Copies a formatted readout into the element's text buffer, cut to the
// element's maximum characters. The host allocates that buffer at install
// with at least max chars + 2 bytes; a longer text (a negative N1 formats to
// four characters in a three-character element) loses its last characters
// rather than running past the buffer.
void write_readout(StringElement* e, const char* text) {
    if (e->text == nullptr || e->max_chars <= 0) return;
    size_t n = strnlen(text, static_cast<size_t>(e->max_chars));
    memcpy(e->text, text, n);
    e->text[n] = '\0';
}

// "%.3d": at least three digits with leading zeros.
void write_three_digits(StringElement* e, double q) {
    char scratch[READOUT_SCRATCH];
    std::snprintf(scratch, sizeof scratch, "%.3d", truncate_to_int(q));
    write_readout(e, scratch);
}

// ---------------------------------------------------------------------------
// Element callbacks. Readouts take their value from the element's first source
// slot, write their text and return the unrounded figure as the redraw key.

double HOSTCALL n1_readout(StringElement* e) {
    double q = slot_value(&e->source[0]) / N1_PER_PERCENT;
    write_three_digits(e, q);
    return q;
}

double HOSTCALL n2_readout(StringElement* e) {
    double q = slot_value(&e->source[0]) / N1_PER_PERCENT;
    write_three_digits(e, q);
    return q;
}

double HOSTCALL egt_readout(StringElement* e) {
    double q = slot_value(&e->source[0]) / EGT_PER_DEGREE;  // degrees Celsius
    if (q > READOUT_LIMIT) q = READOUT_LIMIT;
    write_three_digits(e, q);
    return q;
}

double HOSTCALL fuel_flow_readout(StringElement* e) {
    double q = slot_value(&e->source[0]) / POUNDS_PER_KG / FUEL_FLOW_DIVISOR;
    if (q > READOUT_LIMIT) q = READOUT_LIMIT;
    write_three_digits(e, q);
    return q;
}

double HOSTCALL cl_readout(StringElement* e) {
    double q = slot_value(&e->source[0]) / CL_PER_PERCENT;
    if (q > CL_LIMIT) q = CL_LIMIT;
    char scratch[READOUT_SCRATCH];
    std::snprintf(scratch, sizeof scratch, "%5.1f", q);
    write_readout(e, scratch);
    return q;
}

// Fuel on board in kilograms: the three tank quantities of the element's own
// slots.
double HOSTCALL fob_readout(StringElement* e) {
    double units = 0.0;
    for (int i = 0; i < host::STRING_SOURCE_SLOTS; ++i) units += slot_value(&e->source[i]);
    double q = units * FUEL_POUNDS_PER_UNIT / POUNDS_PER_KG;
    char scratch[READOUT_SCRATCH];
    std::snprintf(scratch, sizeof scratch, "%5d", truncate_to_int(q));
    write_readout(e, scratch);
    return q;
}

// Needles stop at the ends of their scales; NaN rests at 0.
double limit_needle(double v, double top) {
    if (!(v > 0.0)) return 0.0;
    return v > top ? top : v;
}

double HOSTCALL n1_needle(void* slot) { return limit_needle(slot_value(slot), N1_NEEDLE_TOP); }

double HOSTCALL egt_needle(void* slot) { return limit_needle(slot_value(slot), EGT_NEEDLE_TOP); }

// Flap picture from the flaps handle: 0 UP, 1 stage 2, 2 stage 3, 3 FULL.
// Positions outside the handle's range show UP.
double HOSTCALL flap_picture(void* slot) {
    double v = slot_value(slot);
    if (v > 0.0 && v < FLAPS_STAGE_3_FROM) return 1.0;
    if (v >= FLAPS_STAGE_3_FROM && v < FLAPS_FULL) return 2.0;
    if (v == FLAPS_FULL) return 3.0;
    return 0.0;
}

// ---------------------------------------------------------------------------
// Gauge routines: each hands the root element to its one panel service.

const host::ServiceTable* services() { return host::services_of(ImportTable); }

extern StaticImageElement root;

void service_call(int slot) {
    if (const host::ServiceTable* t = services()) host::call_element_service(t, slot, &root.header);
}

void service_call(int slot, intptr_t parameter) {
    if (const host::ServiceTable* t = services())
        host::call_element_param_service(t, slot, &root.header, parameter);
}

void HOSTCALL query() { service_call(host::SLOT_QUERY_ELEMENTS); }
void HOSTCALL install(intptr_t parameter) { service_call(host::SLOT_INSTALL_ELEMENTS, parameter); }
void HOSTCALL initialize() { service_call(host::SLOT_INITIALIZE_ELEMENTS); }
void HOSTCALL update() { service_call(host::SLOT_UPDATE_ELEMENTS); }
void HOSTCALL generate(intptr_t parameter) { service_call(host::SLOT_GENERATE_ELEMENTS, parameter); }
void HOSTCALL draw() { service_call(host::SLOT_DRAW_ELEMENTS); }
void HOSTCALL kill() { service_call(host::SLOT_KILL_ELEMENTS); }

void HOSTCALL module_init() {}
void HOSTCALL module_deinit() {}

// ---------------------------------------------------------------------------
// Static description records. They point at each other (the header at the
// element list, every element back at the header, parents at child lists), so
// the records are declared first and defined below; all of them are
// initialised at compile time.

extern GaugeHeader gauge_header;

extern StringElement n1_readout_2, n1_readout_1, n2_readout_1, n2_readout_2;
extern StringElement fuel_flow_readout_1, fuel_flow_readout_2, cl_readout_element;
extern StringElement fob_readout_element, egt_readout_1, egt_readout_2;
extern NeedleElement n1_needle_1, n1_needle_2, egt_needle_1, egt_needle_2;
extern IconElement park_brk_memo, flap_indicator;

// Every element but the root shares this list.
FailureEntry failures[] = {
    //key action
    {1, 3},
    {0, 0},
};

// Needle scales: at `value` the needle points from its pivot (the element's
// position) at (x, y). Engine 2's dial is engine 1's moved 80 pixels right.
NeedleScalePoint n1_scale_1[NEEDLE_SCALE_POINTS] = {
    //x   y   value (variable units)
    {27, 52, 0.0, {0, 0}},
    {33, 15, 8192.0, {0, 0}},
    {80, 31, N1_NEEDLE_TOP, {0, 0}},
};
NeedleScalePoint n1_scale_2[NEEDLE_SCALE_POINTS] = {
    {107, 52, 0.0, {0, 0}},
    {113, 15, 8192.0, {0, 0}},
    {160, 31, N1_NEEDLE_TOP, {0, 0}},
};
NeedleScalePoint egt_scale_1[NEEDLE_SCALE_POINTS] = {
    {29, 101, 0.0, {0, 0}},
    {36, 66, 10000.0, {0, 0}},
    {72, 71, EGT_NEEDLE_TOP, {0, 0}},
};
NeedleScalePoint egt_scale_2[NEEDLE_SCALE_POINTS] = {
    {109, 101, 0.0, {0, 0}},
    {116, 66, 10000.0, {0, 0}},
    {152, 71, EGT_NEEDLE_TOP, {0, 0}},
};

// The tree: root -> {N1 readout 2, EGT readout 1, EGT readout 2};
// N1 readout 2 -> the nine further readouts and pictures; N1 readout 1 -> the
// four needles. Each list ends with 0.
ElementHeader* root_children[] = {
    &n1_readout_2.header, &egt_readout_1.header, &egt_readout_2.header, nullptr,
};
ElementHeader* n1_readout_2_children[] = {
    &n1_readout_1.header,        &n2_readout_1.header,       &n2_readout_2.header,
    &fuel_flow_readout_1.header, &fuel_flow_readout_2.header, &cl_readout_element.header,
    &fob_readout_element.header, &park_brk_memo.header,      &flap_indicator.header,
    nullptr,
};
ElementHeader* n1_readout_1_children[] = {
    &n1_needle_1.header, &n1_needle_2.header, &egt_needle_1.header, &egt_needle_2.header, nullptr,
};

// Every element but the root has the one failure list.
constexpr ElementHeader element_header(int32_t type, int32_t resource_id, int32_t x, int32_t y,
                                       ElementHeader** children, uint32_t flags) {
    return host::element_header(type, resource_id, x, y, &gauge_header, failures, flags, children);
}

constexpr StringElement readout(int32_t x, int32_t y, int32_t width, int32_t max_chars,
                                host::SourceIds vars, host::StringCallbackFn callback,
                                ElementHeader** children) {
    return host::string_element(element_header(host::ELEMENT_STRING, -1, x, y, children, FLAGS_TEXT_OR_ICON),
                                width, READOUT_HEIGHT, max_chars, callback, READOUT_STYLE, READOUT_COLOURS,
                                vars);
}

constexpr NeedleElement needle(int32_t x, int32_t y, int32_t var, host::ValueCallbackFn callback,
                               const NeedleScalePoint* scale) {
    return host::needle_element(element_header(host::ELEMENT_NEEDLE, BITMAP_NEEDLE, x, y, nullptr, FLAGS_NEEDLE),
                                var, callback, scale, NEEDLE_SCALE_POINTS, NEEDLE_PARAMETER);
}

constexpr IconElement icon(int32_t resource_id, int32_t pictures, int32_t x, int32_t y, int32_t var,
                           host::ValueCallbackFn callback) {
    return host::icon_element(element_header(host::ELEMENT_ICON, resource_id, x, y, nullptr, FLAGS_TEXT_OR_ICON),
                              var, callback, pictures);
}

// The root alone has no failure list.
constinit StaticImageElement root = host::static_image_element(
    host::element_header(host::ELEMENT_STATIC_IMAGE, BITMAP_BACKGROUND, 0, 0, &gauge_header, nullptr, FLAGS_ROOT,
                         root_children));

constexpr int32_t W3 = ENGINE_READOUT_WIDTH, C3 = ENGINE_READOUT_CHARS;
constexpr int32_t W5 = WIDE_READOUT_WIDTH, C5 = WIDE_READOUT_CHARS;

// String elements (readouts); W: width in pixels, C: maximum characters.
//                                                    x    y    W   C   source variables     callback           children
constinit StringElement n1_readout_2 =        readout(113,  37, W3, C3, {{VAR_N1_2}},        n1_readout,        n1_readout_2_children);
constinit StringElement n1_readout_1 =        readout( 33,  37, W3, C3, {{VAR_N1_1}},        n1_readout,        n1_readout_1_children);
constinit StringElement n2_readout_1 =        readout( 29, 115, W3, C3, {{VAR_N2_1}},        n2_readout,        nullptr);
constinit StringElement n2_readout_2 =        readout(118, 115, W3, C3, {{VAR_N2_2}},        n2_readout,        nullptr);
constinit StringElement fuel_flow_readout_1 = readout( 28, 141, W3, C3, {{VAR_FUEL_FLOW_1}}, fuel_flow_readout, nullptr);
constinit StringElement fuel_flow_readout_2 = readout(117, 141, W3, C3, {{VAR_FUEL_FLOW_2}}, fuel_flow_readout, nullptr);
constinit StringElement cl_readout_element =  readout(183,  40, W5, C5, {{VAR_N1_1}},        cl_readout,        nullptr);
constinit StringElement fob_readout_element = readout(202,  72, W5, C5,
                                                      {{VAR_FUEL_TANK_1, VAR_FUEL_TANK_2, VAR_FUEL_TANK_3}},
                                                                                             fob_readout,       nullptr);
constinit StringElement egt_readout_1 =       readout( 34,  87, W3, C3, {{VAR_EGT_1}},       egt_readout,       nullptr);
constinit StringElement egt_readout_2 =       readout(114,  87, W3, C3, {{VAR_EGT_2}},       egt_readout,       nullptr);

// Needles (bitmap 8192, 29 x 2, turned about the element position).
//                                             x   y   variable   callback    scale
constinit NeedleElement n1_needle_1 =  needle( 50, 36, VAR_N1_1,  n1_needle,  n1_scale_1);
constinit NeedleElement n1_needle_2 =  needle(130, 36, VAR_N1_2,  n1_needle,  n1_scale_2);
constinit NeedleElement egt_needle_1 = needle( 48, 86, VAR_EGT_1, egt_needle, egt_scale_1);
constinit NeedleElement egt_needle_2 = needle(128, 86, VAR_EGT_2, egt_needle, egt_scale_2);

// Icons. The PARK BRK memo has no callback: the host shows the picture the
// parking-brake variable (0 or 1) selects.
//                                          bitmap           pictures           x    y    source variable    callback
constinit IconElement park_brk_memo =  icon(BITMAP_PARK_BRK, PARK_BRK_PICTURES, 177, 172, VAR_PARKING_BRAKE, nullptr);
constinit IconElement flap_indicator = icon(BITMAP_FLAPS,    FLAPS_PICTURES,    176, 102, VAR_FLAPS_HANDLE,  flap_picture);

// The host reads only the first entry.
ElementHeader* gauge_elements[] = {&root.header, nullptr};

constinit GaugeHeader gauge_header = host::gauge_header_record(
    PELORIN_GAUGE_NAME, gauge_elements, {query, install, initialize, update, generate, draw, kill}, GAUGE_SIZE_VALUE);

}  // namespace pelorin

// The exported records; their C linkage and visibility come from the
// declarations in the header.
constinit host::ModuleLinkage Linkage = host::module_linkage(pelorin::module_init, pelorin::module_deinit, &pelorin::gauge_header);

host::ImportEntry ImportTable[2] = {
    {host::IMPORT_PANELS_ID, nullptr},
    {0, nullptr},
};

#if defined(_WIN32)
// The module's load hook: nothing to set up, loading always succeeds.
extern "C" int HOSTCALL DllMain(void*, unsigned long, void*) { return 1; }
#endif
