// Shared by the tests of the route-building pages (ROUTE, RTE LEGS, POS REF,
// CHOOSE DESIRED POINT), on top of page_fixture.h: a folder holding only the
// chosen databases of route_fixtures/, keys pressed through the common
// dispatch, the text of a line as the page writes it, routes laid out by
// identifier, and the great-circle formulas the expected legs are computed
// with.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "fmc/cdu/cdu.h"
#include "fmc/frame/binding.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/pages/pages.h"
#include "page_fixture.h"

namespace route_pages {

using page_test::reset_gauge;
using page_test::route_idents;
using page_test::snapshot;

// A fresh folder, the current directory while the object lives, holding
// copies of the named files of route_fixtures/ and nothing else.
class Databases {
public:
    Databases(std::initializer_list<const char*> files) : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "route-pages-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        dir_ = pattern;
        std::filesystem::path source = std::filesystem::path(PAGES_FIXTURES) / ".." / "route_fixtures";
        for (const char* f : files) std::filesystem::copy_file(source / f, dir_ / f);
        std::filesystem::current_path(dir_);
    }
    ~Databases() {
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Databases(const Databases&) = delete;
    Databases& operator=(const Databases&) = delete;

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

// Types a text on the keypad.
inline void type(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) ASSERT_EQ(type_character(*c), 1) << "typing " << text;
}

// Presses a line-select key through the common dispatch, as the mouse handler does.
inline int press(int line, KeySide side) { return line_select(line, side); }

// Line `line` of the current page as its unit writes it into a 28-byte screen
// line. A write past the buffer fails the test.
inline std::string shown(int line, LineKind kind) {
    const PageGroup* group = page_group(fmc.current_page);
    if (group == nullptr) {
        ADD_FAILURE() << "no page " << fmc.current_page;
        return {};
    }
    page_test::PageLine l = page_test::page_line(group->text, line, kind);
    EXPECT_TRUE(l.written) << "line " << line;
    EXPECT_FALSE(l.overrun) << "written past line " << line;
    return l.text;
}

// Lays out entries 0..n-1 (route_count = n - 1) with the given identifiers,
// half a degree apart, each waypoint and the destination with "10000"; names
// the airports after the first and last.
inline void set_route(std::initializer_list<const char*> idents) {
    int i = 0;
    for (const char* id : idents) {
        copy_text(fmc.route_ident[i], id);
        fmc.route_lat[i] = 45.0 + 0.5 * i;
        fmc.route_lon[i] = -122.0 + 0.25 * i;
        if (i > 0) {
            copy_text(fmc.route_alt_text[i], "10000");
            fmc.route_alt[i] = 10000;
        }
        ++i;
    }
    fmc.route_count = i - 1;
    copy_text(fmc.departure_airport, fmc.route_ident[0]);
    copy_text(fmc.destination_airport, fmc.route_ident[i - 1]);
}

// XDEP, W1 .. W(waypoints), XDST: numbered waypoints a tenth of a degree
// apart, each with "10000".
inline void set_numbered_route(int waypoints) {
    set_route({"XDEP", "XDST"});
    for (int i = 1; i <= waypoints + 1; ++i) {
        snprintf(fmc.route_ident[i], sizeof fmc.route_ident[i], i == waypoints + 1 ? "XDST" : "W%d", i);
        fmc.route_lat[i] = 45.0 + 0.1 * i;
        fmc.route_lon[i] = -122.0 + 0.1 * i;
        copy_text(fmc.route_alt_text[i], "10000");
        fmc.route_alt[i] = 10000;
    }
    fmc.route_count = waypoints + 1;
}

inline std::vector<int> toggles() {
    return std::vector<int>(fmc.line_redraw_toggle, fmc.line_redraw_toggle + LINE_PAIRS);
}

// Degrees from hemisphere, degrees and minutes.
inline double dm(char hemisphere, double degrees, double minutes) {
    double v = degrees + minutes / 60.0;
    return hemisphere == 'S' || hemisphere == 'W' ? -v : v;
}

// Reference great-circle formulas (haversine distance, initial bearing),
// independent of the gauge's own geometry.
constexpr double PI = 3.141592653589793;
inline double rad(double d) { return d * PI / 180.0; }
inline double deg(double r) { return r * 180.0 / PI; }

inline double great_circle_nm(double lat1, double lon1, double lat2, double lon2) {
    double a = pow(sin(rad(lat2 - lat1) / 2), 2) +
               cos(rad(lat1)) * cos(rad(lat2)) * pow(sin(rad(lon2 - lon1) / 2), 2);
    return deg(2 * asin(sqrt(a))) * 60.0;
}

inline double initial_bearing(double lat1, double lon1, double lat2, double lon2) {
    double y = sin(rad(lon2 - lon1)) * cos(rad(lat2));
    double x = cos(rad(lat1)) * sin(rad(lat2)) - sin(rad(lat1)) * cos(rad(lat2)) * cos(rad(lon2 - lon1));
    return deg(atan2(y, x));
}

// The label line RTE LEGS shows above an entry whose leg runs between the two
// points, with no wind and no magnetic variation: course and distance
// truncated, a negative course shown + 360.
inline std::string expected_leg_label(double lat1, double lon1, double lat2, double lon2) {
    double course = initial_bearing(lat1, lon1, lat2, lon2);
    if (course < 0) course += 360.0;
    char text[64];
    snprintf(text, sizeof text, "%03d", static_cast<int>(course));
    char dist[32];
    snprintf(dist, sizeof dist, "%d", static_cast<int>(great_circle_nm(lat1, lon1, lat2, lon2)));
    char line[128];
    snprintf(line, sizeof line, "%-12s%-5s", text, dist);
    return line;
}

} // namespace route_pages
