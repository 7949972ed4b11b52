// The waypoint lookup over a fuzzed "navdata.fmc", as the route editor makes
// it: an identifier or a typed position is entered and inserted into a route
// from KSEA to KPDX.
//
// Input: one mode byte (the lookup modes 0, 98, 99 in turn), the typed entry
// up to the first line end, then the file's contents. When several records
// match, every listed row is chosen in turn, as the pilot could.
#include <cstdint>
#include <cstring>

#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"
#include "fmc/route/route.h"
#include "fuzz/fuzz_support.h"

namespace {

const int MODES[] = {LOOKUP_PILOT_CHOOSES, LOOKUP_SID_WAYPOINT, LOOKUP_STAR_WAYPOINT};

void lay_out_route() {
    fmc_reset_state();
    copy_text(fmc.route_ident[0], "KSEA");
    fmc.route_lat[0] = 47.449;
    fmc.route_lon[0] = -122.309;
    copy_text(fmc.route_ident[1], "KPDX");
    fmc.route_lat[1] = 45.589;
    fmc.route_lon[1] = -122.597;
    fmc.route_count = 1;
    copy_text(fmc.departure_airport, "KSEA");
    copy_text(fmc.destination_airport, "KPDX");
}

void enter(std::string_view text) {
    char entry[LONG_TEXT_SIZE] = {};
    memcpy(entry, text.data(), text.size() < sizeof entry - 1 ? text.size() : sizeof entry - 1);
    copy_text(fmc.entry_text, entry);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_work_folder("fuzz-waypoints");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int mode = MODES[data[0] % 3];
    fuzz::Split in = fuzz::split_first_line(data + 1, size - 1);
    fuzz::write_file("navdata.fmc", in.rest);

    lay_out_route();
    enter(in.line);
    insert_waypoint(1, mode);
    if (fmc.current_page == CHOOSE_POINT_PAGE) {
        // Each listed match goes into a route of its own.
        int last = fmc.dup_last;
        for (int row = 0; row <= last; row++) {
            lay_out_route();
            enter(in.line);
            insert_waypoint(1, mode);
            choose_match(row);
        }
    }
    return 0;
}
