// FuzzGauge.so: a gauge module whose records are filled by the module_checks
// fuzz target (module_checks_gauge.h) before each load.
#include "fuzz/module_checks_gauge.h"

#include <cstring>

using namespace host;

// The target finds these records by name through dlsym and fills them before each load.
GAUGE_EXPORT ModuleLinkage Linkage = {};
GAUGE_EXPORT ImportEntry ImportTable[2] = {};
GAUGE_EXPORT fuzz_gauge::Records FuzzRecords = {};

namespace {

void HOSTCALL nothing() {}

void HOSTCALL install(intptr_t parameter) {
    if (const ServiceTable* t = services_of(ImportTable))
        call_element_param_service(t, SLOT_INSTALL_ELEMENTS, FuzzRecords.element_list[0], parameter);
}

void HOSTCALL draw() {
    if (const ServiceTable* t = services_of(ImportTable))
        call_element_service(t, SLOT_DRAW_ELEMENTS, FuzzRecords.element_list[0]);
}

double HOSTCALL text(StringElement* s) {
    // Skipped for a null buffer or a max_chars of zero or less; otherwise writes max_chars letters
    // and a terminator, so the buffer needs max_chars + 1 bytes.
    if (s->text && s->max_chars > 0) {
        memset(s->text, 'A', static_cast<size_t>(s->max_chars));
        s->text[s->max_chars] = '\0';
    }
    return 1.0;
}

double HOSTCALL value(void*) { return 1.0; }

struct Routines {
    // Runs when the module is mapped, so the target's dlopen finds the routines' addresses already
    // in FuzzRecords.
    Routines() {
        FuzzRecords.nothing = nothing;
        FuzzRecords.install = install;
        FuzzRecords.draw = draw;
        FuzzRecords.text = text;
        FuzzRecords.value = value;
    }
} routines;

}  // namespace
