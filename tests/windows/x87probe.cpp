// "X87Probe": a test gauge whose one string element shows a figure that comes
// out differently at the x87 unit's two usual precisions. On 32-bit Windows
// this file alone is compiled to compute in x87 registers, as gauges built
// without SSE2 do, so what it shows tells the precision the panel host gives
// its gauges: the simulator runs them at 53 bits (double), the Windows
// default, where 16384 / 163.84 rounds to 100; at 64 bits (extended, what
// MinGW's start-up code sets) the quotient stays just below 100 and truncates
// to 99. Other builds compute in SSE2 registers and show 100.
//
// Element tree (tree-order index):
//   0 root      static image 100
//   1 quotient  string: (int)(16384 / 163.84)
#include "host/gauge_host.h"
#include "host/gauge_records.h"

#include <cstdio>

GAUGE_EXPORT host::ModuleLinkage Linkage;
GAUGE_EXPORT host::ImportEntry ImportTable[2];
host::ImportEntry ImportTable[2] = {{host::IMPORT_PANELS_ID, nullptr}, {0, nullptr}};

namespace {

using namespace host;

constexpr int TEXT_MAX = 8;            // max chars of the quotient's text
constexpr int32_t TEXT_WIDTH = 40;     // pixels
constexpr int32_t TEXT_HEIGHT = 10;    // pixels
constexpr int32_t GAUGE_SIZE_VALUE = 60;
constexpr uint32_t FLAGS_ROOT = 1;
constexpr uint32_t FLAGS_TEXT = 7;
constexpr uint32_t GREEN = 0x00ff00;
constexpr TextStyle TEXT_STYLE = {
    "OCR-A", 400, 1,
    0x25,                               // centred both ways, single line
};
constexpr TextColours TEXT_COLOURS = {GREEN, 0, GREEN};   // foreground, background, highlight

const ServiceTable* services() { return services_of(ImportTable); }

extern GaugeHeader gauge_header;

// Read at run time, so the compiler cannot fold the division.
volatile double dividend = 16384.0;
volatile double divisor = 163.84;

double HOSTCALL quotient_cb(StringElement* e) {
    const int quotient = static_cast<int>(dividend / divisor);
    snprintf(e->text, TEXT_MAX + 1, "%d", quotient);
    return quotient;
}

// Neither element has a failure list.
constinit StringElement quotient =
    string_element(element_header(ELEMENT_STRING, -1, 10, 10, &gauge_header, nullptr, FLAGS_TEXT), TEXT_WIDTH,
                   TEXT_HEIGHT, TEXT_MAX, quotient_cb, TEXT_STYLE, TEXT_COLOURS);

ElementHeader* root_children[] = {&quotient.header, nullptr};
constinit StaticImageElement root = static_image_element(
    element_header(ELEMENT_STATIC_IMAGE, 100, 0, 0, &gauge_header, nullptr, FLAGS_ROOT, root_children));

void HOSTCALL gauge_query() { call_element_service(services(), SLOT_QUERY_ELEMENTS, &root.header); }
void HOSTCALL gauge_install(intptr_t parameter) {
    call_element_param_service(services(), SLOT_INSTALL_ELEMENTS, &root.header, parameter);
}
void HOSTCALL gauge_initialize() { call_element_service(services(), SLOT_INITIALIZE_ELEMENTS, &root.header); }
void HOSTCALL gauge_update() { call_element_service(services(), SLOT_UPDATE_ELEMENTS, &root.header); }
void HOSTCALL gauge_generate(intptr_t parameter) {
    call_element_param_service(services(), SLOT_GENERATE_ELEMENTS, &root.header, parameter);
}
void HOSTCALL gauge_draw() { call_element_service(services(), SLOT_DRAW_ELEMENTS, &root.header); }
void HOSTCALL gauge_kill() { call_element_service(services(), SLOT_KILL_ELEMENTS, &root.header); }
void HOSTCALL module_hook() {}

ElementHeader* element_list[] = {&root.header, nullptr};

constinit GaugeHeader gauge_header = gauge_header_record(
    "X87Probe", element_list,
    {gauge_query, gauge_install, gauge_initialize, gauge_update, gauge_generate, gauge_draw, gauge_kill},
    GAUGE_SIZE_VALUE);

} // namespace

constinit host::ModuleLinkage Linkage = host::module_linkage(module_hook, module_hook, &gauge_header);
