// The records of the FuzzGauge module (module_checks_gauge.cpp), which the
// module_checks target fills from each input before the panel host loads the
// module. Only data is fuzzed: the routines and callbacks stay the module's
// own, since the host necessarily calls whatever code a module hands it.
#pragma once

#include "host/gauge_host.h"
#include "panelhost/core/panel_host.h"

namespace fuzz_gauge {

constexpr int SLOTS = 16;                                  // element records
constexpr int LIST_ENTRIES = panelhost::MAX_CHILDREN + 1;  // the last always ends the list

// Room for any kind of element record.
union Slot {
    host::ElementHeader header;
    host::StaticImageElement image;
    host::StringElement text;
    host::IconElement icon;
    host::NeedleElement needle;
};

struct Records {
    char name[32];                       // the gauge's name (the target may leave out its NUL)
    host::GaugeHeader header;
    host::ElementHeader* element_list[2];
    Slot slots[SLOTS];
    host::ElementHeader* child_lists[SLOTS][LIST_ENTRIES];
    host::NeedleScalePoint scale[2];
    // The module's routines, for the target to put into the records.
    host::GaugeRoutineFn nothing;
    host::GaugeParamRoutineFn install;   // asks the host to install the tree
    host::GaugeRoutineFn draw;           // asks the host to draw it
    host::StringCallbackFn text;         // writes max_chars characters
    host::ValueCallbackFn value;
};

}  // namespace fuzz_gauge
