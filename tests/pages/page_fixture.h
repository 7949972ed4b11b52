// What the page tests share: a fresh gauge state with no host attached (every
// simulator variable reads 0), a way into the fixture databases, a two-airport
// route, the state as bytes and the route's identifiers, and the text of one
// screen line as the page writes it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fmc/cdu/cdu.h"
#include "fmc/frame/binding.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/pages/pages.h"

namespace page_test {

// Departure and destination of the fixture route (degrees, north and east
// positive): the waypoints of fixtures/navdata.fmc lie around them.
constexpr double DEP_LAT = 47.0 + 27.0 / 60.0, DEP_LON = -(122.0 + 18.0 / 60.0);
constexpr double DST_LAT = 45.0 + 35.0 / 60.0, DST_LON = -(122.0 + 36.0 / 60.0);

inline void reset_gauge() {
    ImportTable[0].table = nullptr;   // no host: variable reads keep the records' values
    for (host::SimVarRecord& v : sim_vars) v.value = 0.0;
    fmc_reset_state();
}

// Entry 0 XDEP, entry 1 XDST with its altitude, as the ROUTE page leaves them.
inline void set_two_airport_route() {
    copy_text(fmc.departure_airport, "XDEP");
    copy_text(fmc.destination_airport, "XDST");
    copy_text(fmc.route_ident[0], "XDEP");
    fmc.route_lat[0] = DEP_LAT;
    fmc.route_lon[0] = DEP_LON;
    copy_text(fmc.route_ident[1], "XDST");
    fmc.route_lat[1] = DST_LAT;
    fmc.route_lon[1] = DST_LON;
    copy_text(fmc.route_alt_text[1], "10000");
    fmc.route_alt[1] = 10000;
    fmc.route_count = 1;
}

// The whole FMC state as bytes, to show that a refused key changed nothing.
inline std::vector<unsigned char> snapshot() {
    std::vector<unsigned char> bytes(sizeof fmc);
    memcpy(bytes.data(), &fmc, sizeof fmc);
    return bytes;
}

// Identifiers of route entries 0..route_count.
inline std::vector<std::string> route_idents() {
    std::vector<std::string> ids;
    for (int i = 0; i <= fmc.route_count; ++i) ids.emplace_back(fmc.route_ident[i]);
    return ids;
}

constexpr char GUARD = '#';
constexpr size_t GUARD_BYTES = 16;

// One line of the current page as its unit writes it into a screen-line
// buffer; `overrun` reports a write past the 28 bytes of the line.
struct PageLine {
    bool written = false;
    bool overrun = false;
    std::string text;
};

inline PageLine page_line(PageTextFn fn, int line, LineKind kind) {
    char buffer[SCREEN_LINE_SIZE + GUARD_BYTES];
    memset(buffer, GUARD, sizeof buffer);
    memset(buffer, 0, SCREEN_LINE_SIZE);
    PageLine result;
    result.written = fn(line, kind, buffer, SCREEN_LINE_SIZE);
    result.text = std::string(buffer, strnlen(buffer, SCREEN_LINE_SIZE));
    for (size_t i = SCREEN_LINE_SIZE; i < sizeof buffer; ++i)
        if (buffer[i] != GUARD) result.overrun = true;
    return result;
}

// The current folder moves into the fixture databases while the object lives.
class InFixtures {
public:
    InFixtures() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(PAGES_FIXTURES); }
    ~InFixtures() { std::filesystem::current_path(previous_); }
    InFixtures(const InFixtures&) = delete;
    InFixtures& operator=(const InFixtures&) = delete;

private:
    std::filesystem::path previous_;
};

} // namespace page_test
