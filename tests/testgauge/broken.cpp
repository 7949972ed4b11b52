// Deliberately broken module files, one fault each, for the host's rejection
// checks. Exactly one BROKEN_* macro selects the fault; the routines do
// nothing (but install, for the broken tree), so a host that wrongly accepted
// one would still not crash in it.
#include "host/gauge_host.h"

#include <cstdio>

using namespace host;

namespace {

void HOSTCALL nothing() {}
void HOSTCALL nothing_param(intptr_t) {}

#if defined(BROKEN_TREE_CYCLE)
// Installs its (broken) tree the way every gauge does.
void HOSTCALL install(intptr_t parameter);
#define INSTALL_ROUTINE install
#else
#define INSTALL_ROUTINE nothing_param
#endif

#if defined(BROKEN_NO_ROOT)
ElementHeader* element_list[] = {nullptr};   // the list ends before any root
#elif defined(BROKEN_TREE_CYCLE)
extern StaticImageElement root;
ElementHeader* root_children[] = {&root.header, nullptr};   // the root is its own child
StaticImageElement root = {
    {ELEMENT_STATIC_IMAGE, 100, 0, 0, 0, 0, 0, 0, nullptr, nullptr, root_children, nullptr, 1, {0, 0}},
    nullptr, {0, 0, 0, 0}};
ElementHeader* element_list[] = {&root.header, nullptr};
#else
StaticImageElement root = {
    {ELEMENT_STATIC_IMAGE, 100, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 1, {0, 0}},
    nullptr, {0, 0, 0, 0}};
#if defined(BROKEN_ELEMENT_OUTSIDE)
// The root is a record of the C library (its standard output), not of the
// module; the module never asks for its tree to be installed.
ElementHeader* element_list[] = {reinterpret_cast<ElementHeader*>(stdout), nullptr};
#else
ElementHeader* element_list[] = {&root.header, nullptr};
#endif
#endif

#if defined(BROKEN_VERSION)
constexpr int32_t HEADER_VERSION = 600;
#else
constexpr int32_t HEADER_VERSION = GAUGE_HEADER_VERSION;
#endif

GaugeHeader gauge_header = {HEADER_VERSION, "Broken", element_list,
                            nothing, INSTALL_ROUTINE, nothing, nothing, nothing_param, nothing, nothing,
                            0, 10, {}};

#if defined(BROKEN_NO_HEADER)
GaugeHeader* const HEADER = nullptr;
#elif defined(BROKEN_HEADER_OUTSIDE)
// A record of the C library (its standard output), not of the module.
GaugeHeader* const HEADER = reinterpret_cast<GaugeHeader*>(stdout);
#else
GaugeHeader* const HEADER = &gauge_header;
#endif

#if defined(BROKEN_LINKAGE_ID)
constexpr int32_t MODULE_ID = 0x12;
#else
constexpr int32_t MODULE_ID = LINKAGE_MODULE_ID;
#endif

#if defined(BROKEN_IMPORT_ID)
constexpr int32_t IMPORT_ID = 0x0E;
#else
constexpr int32_t IMPORT_ID = IMPORT_PANELS_ID;
#endif

} // namespace

#if !defined(BROKEN_NO_LINKAGE)
GAUGE_EXPORT ModuleLinkage Linkage;
ModuleLinkage Linkage = {MODULE_ID, nothing, nothing, 0, 0, 0, HEADER, 0};
#endif

#if !defined(BROKEN_NO_IMPORTS)
GAUGE_EXPORT ImportEntry ImportTable[2];
ImportEntry ImportTable[2] = {{IMPORT_ID, nullptr}, {0, nullptr}};
#endif

#if defined(BROKEN_TREE_CYCLE)
namespace {
void HOSTCALL install(intptr_t parameter) {
    call_element_param_service(services_of(ImportTable), SLOT_INSTALL_ELEMENTS, element_list[0], parameter);
}
} // namespace
#endif

// Keeps the unused records referenced whatever the fault.
GAUGE_EXPORT const void* BrokenKeep[2];
const void* BrokenKeep[2] = {&gauge_header, HEADER};
