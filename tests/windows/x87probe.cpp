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

#include <cstdio>

GAUGE_EXPORT host::ModuleLinkage Linkage;
GAUGE_EXPORT host::ImportEntry ImportTable[2];
host::ImportEntry ImportTable[2] = {{host::IMPORT_PANELS_ID, nullptr}, {0, nullptr}};

namespace {

using namespace host;

constexpr int TEXT_MAX = 8;   // max chars of the quotient's text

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

StringElement make_quotient() {
    StringElement s{};
    s.header.type = ELEMENT_STRING;
    s.header.resource_id = -1;
    s.header.x = 10;
    s.header.y = 10;
    s.header.gauge = &gauge_header;
    s.header.flags = 7;
    s.callback = quotient_cb;
    s.width = 40;
    s.height = 10;
    s.foreground = 0x00ff00;
    s.highlight = 0x00ff00;
    s.font[0] = 'O'; s.font[1] = 'C'; s.font[2] = 'R'; s.font[3] = '-'; s.font[4] = 'A';
    s.font_weight = 400;
    s.charset = 1;
    s.format = 0x25;
    s.max_chars = TEXT_MAX;
    return s;
}
StringElement quotient = make_quotient();

ElementHeader* root_children[] = {&quotient.header, nullptr};
StaticImageElement root = {
    {ELEMENT_STATIC_IMAGE, 100, 0, 0, 0, 0, 0, 0, &gauge_header, nullptr, root_children, nullptr, 1, {0, 0}},
    nullptr, {0, 0, 0, 0}};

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

GaugeHeader gauge_header = {
    GAUGE_HEADER_VERSION, "X87Probe", element_list,
    gauge_query, gauge_install, gauge_initialize, gauge_update, gauge_generate, gauge_draw, gauge_kill,
    0, 60, {}};

} // namespace

host::ModuleLinkage Linkage = {LINKAGE_MODULE_ID, module_hook, module_hook, 0, 0, 0, &gauge_header, 0};
