// The panel host's own read of the gauge's databases, which the cockpit's
// map and route use: the airport and waypoint index over a fuzzed
// "airdata.fmc" and "navdata.fmc" (look-ups by identifier, area queries
// across the antimeridian) and a procedure's waypoints from a fuzzed
// "siddata.fmc".
//
// Input: a first line "AIRPORT NAME QUALIFIER" naming what to look up, then
// the file text, read as all three databases (each reader meets the others'
// lines too, as in a file edited by hand).
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "panelhost/server/nav_index.h"

using namespace panelhost::server;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_work_folder("fuzz-host-databases");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Split in = fuzz::split_first_line(data, size);
    // The procedures are read from their file, as the cockpit reads them; the
    // airports and waypoints from the text itself (the index's own load of a
    // file only reads it whole into that text).
    fuzz::write_file("siddata.fmc", in.rest);
    std::istringstream words{std::string(in.line)};
    std::string airport, name, qualifier;
    words >> airport >> name >> qualifier;

    // One index for the run, loaded anew from each input (a load replaces
    // all it holds, as the cockpit's rebuild does): its grid of the world's
    // cells is allocated once rather than per input.
    static NavIndex index;
    index.load(flightplan::Databases::parse(in.rest, in.rest));
    bool truncated = false;
    for (const GeoBox& box : {GeoBox{-10, 170, 10, -170}, GeoBox{45, -125, 48, -120}, GeoBox{-30, -30, 30, 30}})
        index.query(box, ALL_NAV_KINDS, 100, &truncated);
    if (auto a = index.airport(airport)) index.waypoint_near(name, a->lat_deg, a->lon_deg);
    index.waypoint_near(airport, 0, 0);
    read_procedure("siddata.fmc", airport, name, qualifier);
    return 0;
}
