// The airport and runway lookup over a fuzzed "airdata.fmc", as the ROUTE
// page makes it, followed by the leg from the airport found.
//
// Input: one byte choosing the side (departure, destination) and the form
// (reporting, quiet), the typed identifier up to the first line end, then the
// file's contents.
#include <cstdint>
#include <cstring>

#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"
#include "fmc/route/route.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_work_folder("fuzz-airports");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int side = data[0] & 1 ? DESTINATION_SIDE : DEPARTURE_SIDE;
    AirportLookupForm form = data[0] & 2 ? AIRPORT_QUIET : AIRPORT_REPORTING;
    fuzz::Split in = fuzz::split_first_line(data + 1, size - 1);
    fuzz::write_file("airdata.fmc", in.rest);

    fmc_reset_state();
    char ident[LONG_TEXT_SIZE] = {};
    memcpy(ident, in.line.data(), in.line.size() < sizeof ident - 1 ? in.line.size() : sizeof ident - 1);
    double lat = 0, lon = 0;
    if (find_airport(side, ident, form, &lat, &lon)) {
        // The route editor measures the leg between the two airports.
        fmc.route_lat[side] = lat;
        fmc.route_lon[side] = lon;
        copy_text(fmc.route_ident[0], "A");
        copy_text(fmc.route_ident[1], "B");
        compute_leg(1);
    }
    return 0;
}
