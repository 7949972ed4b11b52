// The cockpit's reader of saved sessions (panelhost/server/session_replay.h)
// over fuzzed files, checked against the gauges of this build as the cockpit
// checks a file handed to it: a session is read or refused with one line
// "NAME:LINE: fault", never anything else. Its aircraft lines are tried on a
// scratch aircraft, as the reader always does; nothing is replayed.
//
// The gauge modules stay mapped for the whole run (RTLD_NODELETE): the host
// that reads their names and keys lets them go, and their coverage counters
// must stay where the fuzzer registered them.
//
// Inputs with a number of more than six digits are not read:
// "aircraft rate 1e300" is as good as any other rate here, but an airborne
// placement at 1e300 feet is slow to place, not wrong.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "panelhost/core/module_loader.h"
#include "panelhost/scenario/scenario.h"
#include "panelhost/server/session_replay.h"

using namespace panelhost;
using namespace panelhost::server;

namespace {

std::vector<GaugeInfo> gauges;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_work_folder("fuzz-session-scripts");
    for (const char* module : {"Corvane", "Pelorin2"}) {
        const std::string path = std::string(FUZZ_GAUGE_DIR) + "/" + module + ".so";
        if (!dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE)) {
            fprintf(stderr, "fuzz: %s\n", dlerror());
            abort();
        }
    }
    Host host;
    for (const char* m : {"Corvane", "Pelorin2"}) gauges.push_back(gauge_info(host.load(resolve_module(m, FUZZ_GAUGE_DIR, "."))));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t digits = 0;
    for (char c : text) {
        digits = c >= '0' && c <= '9' ? digits + 1 : 0;
        if (digits > 6) return 0;
    }
    try {
        read_session("fuzz.scn", text, gauges);
    } catch (const SessionError& e) {
        const std::string what = e.what();
        if (what.rfind("fuzz.scn:", 0) != 0 || what.find('\n') != std::string::npos) abort();
    }
    return 0;
}
