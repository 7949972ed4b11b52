// The panel host's checks of a gauge module it loads: the Linkage and
// ImportTable records, the gauge header, its name, and the element tree
// (cycles, depth, size, records and child lists outside the module, string
// sizes, icon pictures), then two frames over whatever the host accepted.
//
// A fuzzed module file cannot be loaded safely (the system's loader runs its
// code), so the module is a real one built for this target, FuzzGauge.so,
// whose records are filled from each input before the host loads it: the ids
// and version, and the tree as pointers among 16 element records of every
// kind, null, and an object outside the module.
//
// Input: bytes read in order (zeros once they run out): three flag bytes,
// then per element record its kind, resource id, position, text size, picture
// count and child list, then the child lists' entries.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/module_checks_gauge.h"
#include "panelhost/core/panel_host.h"

using namespace host;

namespace {

const std::string MODULE_PATH = std::string(FUZZ_GAUGE_DIR) + "/FuzzGauge.so";

ModuleLinkage* linkage;
ImportEntry* imports;
fuzz_gauge::Records* records;
ElementHeader outside_record[8];   // in the fuzz program, not in the module

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int16_t word() { return static_cast<int16_t>(byte() | byte() << 8); }
};

// A pointer chosen by one byte. (Not to other data inside the module: the
// host writes into the element records it installs, as the simulator does,
// and cannot tell a record from other data of the module.)
ElementHeader* pointer(uint8_t choice) {
    int k = choice % (fuzz_gauge::SLOTS + 2);
    if (k < fuzz_gauge::SLOTS) return &records->slots[k].header;
    return k == fuzz_gauge::SLOTS ? nullptr : outside_record;
}

void fill(Input& in) {
    memset(records->name, 0, offsetof(fuzz_gauge::Records, nothing));
    uint8_t flags = in.byte();
    linkage->module_id = flags & 1 ? in.word() : LINKAGE_MODULE_ID;
    imports[0].id = flags & 2 ? in.word() : IMPORT_PANELS_ID;
    linkage->module_init = linkage->module_deinit = records->nothing;
    linkage->gauge = flags & 4 ? (flags & 8 ? nullptr : reinterpret_cast<GaugeHeader*>(outside_record))
                               : &records->header;
    GaugeHeader& h = records->header;
    h.version = flags & 16 ? in.word() : GAUGE_HEADER_VERSION;
    uint8_t name_flags = in.byte();
    for (int i = 0; i < static_cast<int>(sizeof records->name); i++) records->name[i] = static_cast<char>(in.byte());
    h.name = name_flags & 1 ? nullptr : name_flags & 2 ? "outside" : records->name;
    h.elements = name_flags & 4 ? nullptr : records->element_list;
    h.query = h.initialize = h.update = h.kill = records->nothing;
    h.install = name_flags & 8 ? nullptr : records->install;
    h.generate = nullptr;
    h.draw = records->draw;
    h.size_value = in.word();
    records->element_list[0] = pointer(in.byte());
    records->scale[0] = {0, 0, 0.0, {}};
    records->scale[1] = {10, 10, 1.0, {}};

    for (fuzz_gauge::Slot& s : records->slots) {
        uint8_t kind = in.byte();
        ElementHeader& e = s.header;
        e.type = kind & 0x80 ? in.word() : kind % 5;
        e.resource_id = in.word();
        e.x = in.word();
        e.y = in.word();
        e.flags = in.byte();
        uint8_t list = in.byte();
        e.children = list < fuzz_gauge::SLOTS ? records->child_lists[list]
                     : list < 2 * fuzz_gauge::SLOTS ? nullptr
                                                    : reinterpret_cast<ElementHeader**>(outside_record);
        switch (e.type) {
        case ELEMENT_STRING:
            s.text.callback = records->text;
            s.text.max_chars = in.word();
            break;
        case ELEMENT_ICON:
            s.icon.callback = records->value;
            s.icon.picture_count = static_cast<int8_t>(in.byte());
            break;
        case ELEMENT_NEEDLE:
            s.needle.callback = records->value;
            s.needle.scale = records->scale;
            s.needle.scale_count = in.byte() % 3;
            break;
        default:
            break;
        }
    }
    // Child lists: entries until a zero choice, and one end marker after
    // the longest a host reads in any case.
    for (auto& list : records->child_lists)
        for (int i = 0; i + 1 < fuzz_gauge::LIST_ENTRIES; i++) {
            uint8_t choice = in.byte();
            if (choice == 0) break;
            list[i] = pointer(choice - 1);
        }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Mapped for the whole run, so the host's loads and unloads only count.
    void* module = dlopen(MODULE_PATH.c_str(), RTLD_NOW | RTLD_NODELETE);
    if (!module) {
        fprintf(stderr, "fuzz: %s\n", dlerror());
        abort();
    }
    linkage = static_cast<ModuleLinkage*>(dlsym(module, "Linkage"));
    imports = static_cast<ImportEntry*>(dlsym(module, "ImportTable"));
    records = static_cast<fuzz_gauge::Records*>(dlsym(module, "FuzzRecords"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    fill(in);
    panelhost::Host host;
    try {
        panelhost::Gauge& gauge = host.load(MODULE_PATH);
        host.frames(2);
        gauge.elements();
    } catch (const panelhost::HostError&) {
    }
    return 0;
}
