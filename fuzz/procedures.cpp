// SID and STAR loading over a fuzzed "siddata.fmc" / "stardata.fmc", as the
// ROUTE page makes it, and the first procedure's waypoints inserted into the
// route the way the SIDs/STARs page does.
//
// Input: one byte choosing the kind (SID, STAR), the airport typed for both
// ends of the route up to the first line end, then the file's contents. The
// waypoints are looked up in a small fixed "navdata.fmc" near the airports.
#include <cstdint>
#include <cstring>

#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"
#include "fmc/route/route.h"
#include "fuzz/fuzz_support.h"

namespace {

const char WAYPOINTS[] =
    "SEA SEATTLE N 47 26.1 W 122 18.6\n"
    "OLM OLYMPIA N 46 58.3 W 122 54.1\n"
    "OLM OLMSTEAD N 40 12.0 W 76 45.0\n"
    "BTG BATTLE_GROUND N 45 44.9 W 122 35.5\n"
    "KRIEG KRIEG N 46 5.2 W 122 41.0\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_work_folder("fuzz-procedures");
    fuzz::write_file("navdata.fmc", WAYPOINTS);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool star = data[0] & 1;
    fuzz::Split in = fuzz::split_first_line(data + 1, size - 1);
    const char* file = star ? "stardata.fmc" : "siddata.fmc";
    fuzz::write_file(file, in.rest);

    fmc_reset_state();
    char airport[LONG_TEXT_SIZE] = {};
    memcpy(airport, in.line.data(), in.line.size() < sizeof airport - 1 ? in.line.size() : sizeof airport - 1);
    copy_text(fmc.departure_airport, airport);
    copy_text(fmc.destination_airport, airport);
    copy_text(fmc.route_ident[0], airport);
    copy_text(fmc.route_ident[1], airport);
    fmc.route_lat[0] = fmc.route_lat[1] = 46.5;
    fmc.route_lon[0] = fmc.route_lon[1] = -122.5;
    fmc.route_count = 1;
    if (load_procedures(star ? PROCEDURE_STAR : PROCEDURE_SID))
        insert_procedure(star ? ROUTE_PROCEDURE_STAR : 0);
    return 0;
}
