// Navigation databases and leg geometry.
//
// The databases are opened by bare name, so each test moves into one folder
// under fixtures/ (see fixtures/README) and moves back afterwards. Expected
// geometry comes from an independent spherical formula (atan2 forms), not
// from the formula under test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fmc/cdu/messages.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"

namespace fs = std::filesystem;

namespace {

constexpr double EXACT_TOL = 1e-9;        // values that are plain decimal arithmetic
constexpr double GEOMETRY_TOL = 1e-6;     // degrees and nm, formula vs reference
constexpr double NUDGE_TOL_NM = 0.05;     // a nudged leg is at most ~2 arc-seconds off
constexpr double PI = 3.141592653589793;

double rad(double deg) { return deg * PI / 180.0; }
double deg(double r) { return r * 180.0 / PI; }

// Reference great-circle course (degrees, -180..180) and distance (nm).
struct Reference {
    double course;
    double distance;
};
Reference great_circle(double lat1, double lon1, double lat2, double lon2) {
    double p1 = rad(lat1), p2 = rad(lat2), dl = rad(lon2 - lon1);
    double y = std::hypot(cos(p2) * sin(dl), cos(p1) * sin(p2) - sin(p1) * cos(p2) * cos(dl));
    double x = sin(p1) * sin(p2) + cos(p1) * cos(p2) * cos(dl);
    return {deg(atan2(sin(dl) * cos(p2), cos(p1) * sin(p2) - sin(p1) * cos(p2) * cos(dl))), deg(atan2(y, x)) * 60.0};
}

double course_difference(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

// Puts the state into its load-time form and works in one fixture folder.
class Navdata : public ::testing::Test {
protected:
    void SetUp() override {
        fmc_reset_state();
        saved_dir_ = fs::current_path();
    }
    void TearDown() override { fs::current_path(saved_dir_); }

    static void use_folder(const std::string& name) { fs::current_path(fs::path(NAVDATA_FIXTURES) / name); }
    static void enter(const char* text) { copy_text(fmc.entry_text, text); }
    static std::string scratchpad() { return fmc.scratchpad; }
    // Marks the match table so untouched rows can be told apart.
    static void stain_match_table() {
        for (int r = 0; r < MAX_MATCHES; r++) {
            copy_text(fmc.dup_ident[r], "STALE");
            copy_text(fmc.dup_desc[r], "STALE");
            copy_text(fmc.dup_lat_deg[r], "STALE");
        }
        fmc.dup_last = 77;
        fmc.dup_insert_at = 88;
    }

private:
    fs::path saved_dir_;
};

// ===========================================================================
// Geometry

TEST(NavdataGeometry, ParseCoordinateReadsLeadingNumbers) {
    struct Case {
        const char *hemi, *degrees, *minutes;
        double expected;
    } cases[] = {
        {"S", "33", "30", -33.5},
        {"N", "47", "27.0", 47.45},
        {"W", "122", "18.5", -(122 + 18.5 / 60)},
        {"E", "8", "0", 8.0},
        {"s", "33", "30", 33.5},       // only exactly "S" or "W" turn the sign
        {"SW", "1", "30", 1.5},
        {"", "1", "30", 1.5},
        {"N", "  7", "+.5", 7 + 0.5 / 60},
        {"N", "12abc", "6x", 12.1},    // reading stops at the first other character
        {"N", "abc", "", 0.0},         // no leading number counts as 0
        {"N", "1e1", "1e", 10 + 1.0 / 60},
        {"N", "-5", "-30", -5.5},
        {"N", "0x10", "inf", 0.0},     // neither hexadecimal nor infinity is a number here
        {"N", "nan", ".", 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(parse_coordinate(c.hemi, c.degrees, c.minutes), c.expected, EXACT_TOL)
            << c.hemi << " " << c.degrees << " " << c.minutes;
}

// Every pair of a world-wide grid against the reference: the distance is the
// great-circle distance, the course the great-circle course for a positive
// latitude sum and that of the mirrored triangle (start and end latitudes
// negated and swapped) for a negative sum.
TEST(NavdataGeometry, LegGeometryMatchesGreatCircleOverTheGlobe) {
    for (int lat1 = -80; lat1 <= 80; lat1 += 20)
        for (int lon1 = -180; lon1 <= 180; lon1 += 45)
            for (int lat2 = -80; lat2 <= 80; lat2 += 20)
                for (int lon2 = -180; lon2 <= 180; lon2 += 45) {
                    if (lat1 == lat2 && lon1 == lon2) continue;
                    LegGeometry leg = leg_geometry(lat1, lon1, lat2, lon2);
                    Reference ref = great_circle(lat1, lon1, lat2, lon2);
                    SCOPED_TRACE(::testing::Message() << lat1 << "," << lon1 << " -> " << lat2 << "," << lon2);
                    ASSERT_GE(leg.distance, 0.0);
                    bool nudged = lat1 == lat2 || (lon2 - lon1) % 360 == 0;
                    if (nudged) {
                        ASSERT_NEAR(leg.distance, ref.distance, NUDGE_TOL_NM);
                        continue;
                    }
                    ASSERT_NEAR(leg.distance, ref.distance, GEOMETRY_TOL);
                    double expected_course =
                        lat1 + lat2 < 0 ? great_circle(-lat2, lon1, -lat1, lon2).course : ref.course;
                    ASSERT_LT(course_difference(leg.course, expected_course), GEOMETRY_TOL);
                }
}

TEST(NavdataGeometry, LegGeometryKnownLegs) {
    struct Case {
        const char* what;
        double lat1, lon1, lat2, lon2;
        double course, distance, tolerance;
    } cases[] = {
        // Seattle area to Los Angeles area.
        {"north", 47, -122, 34, -118, great_circle(47, -122, 34, -118).course, great_circle(47, -122, 34, -118).distance,
         GEOMETRY_TOL},
        // Sydney area to Melbourne area: the mirrored course, -127.39, not the
        // great-circle -130.83.
        {"south", -33, 151, -37, 145, great_circle(37, 151, 33, 145).course, great_circle(-33, 151, -37, 145).distance,
         GEOMETRY_TOL},
        // Latitude sum exactly zero: an infinite quotient, still right.
        {"sum zero", -1, 1, 1, -1, great_circle(-1, 1, 1, -1).course, great_circle(-1, 1, 1, -1).distance, GEOMETRY_TOL},
        // A longitude difference of -358 degrees acts as +2.
        {"date line", 10, 179, 12, -179, great_circle(10, 179, 12, -179).course, great_circle(10, 179, 12, -179).distance,
         GEOMETRY_TOL},
    };
    for (const Case& c : cases) {
        LegGeometry leg = leg_geometry(c.lat1, c.lon1, c.lat2, c.lon2);
        EXPECT_NEAR(leg.course, c.course, c.tolerance) << c.what;
        EXPECT_NEAR(leg.distance, c.distance, c.tolerance) << c.what;
    }
    EXPECT_GT(course_difference(leg_geometry(-33, 151, -37, 145).course, great_circle(-33, 151, -37, 145).course), 3.0);

    // The same point: both differences are nudged, so the leg is finite and
    // about two arc-seconds long.
    LegGeometry same = leg_geometry(47.5, -122.3, 47.5, -122.3);
    EXPECT_TRUE(std::isfinite(same.course));
    EXPECT_GT(same.distance, 0.0);
    EXPECT_LT(same.distance, NUDGE_TOL_NM);
}

// ===========================================================================
// Waypoints

// A typed position never opens the file: the folder has no database, so any
// file access would show "FILE NOT FOUND".
TEST_F(Navdata, TypedPositionsAcceptedAndRefused) {
    use_folder("missing");
    struct Case {
        const char* text;
        const char* result;  // short name when accepted, else the message
    } cases[] = {
        {"N47.27 W122.18", "N47W122"},
        {"N90.00 E180.00", "N90E180"},
        {"S00.59 W000.00", "S00W000"},
        {"N47.27 W122.18X", MSG_INVALID_ENTRY},  // 15 characters
        {"N47.27 X122.18", MSG_INVALID_ENTRY},   // no E/W at 7
        {"N47.27W122.18", MSG_INVALID_ENTRY},    // 13 characters, no blank
        {"N47,27 W122.18", MSG_INVALID_ENTRY},
        {"N47.27 W122,18", MSG_INVALID_ENTRY},
        {"N4A.27 W122.18", MSG_INVALID_ENTRY},
        {"N47.27 W122.1", MSG_INVALID_ENTRY},    // 13 characters: a digit missing
        {"S12345678", MSG_INVALID_ENTRY},
        {"N90.01 E000.00", MSG_INVALID_ENTRY},
        {"N91.00 E000.00", MSG_INVALID_ENTRY},
        {"N47.60 E008.00", MSG_INVALID_ENTRY},
        {"N47.27 E180.01", MSG_INVALID_ENTRY},
        {"N47.27 E181.00", MSG_INVALID_ENTRY},
        {"N47.27 E008.60", MSG_INVALID_ENTRY},
        {"SEA", MSG_FILE_NOT_FOUND},              // shorter than 8: an identifier
        {"NDB1", MSG_FILE_NOT_FOUND},
        {"WAYPOINTNAME", MSG_FILE_NOT_FOUND},     // long, but not N or S
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        stain_match_table();
        copy_text(fmc.dup_lat_hemi[0], "X");
        copy_text(fmc.scratchpad, "");
        fmc.scratchpad_len = 5;
        enter(c.text);
        int result = lookup_waypoint(3, LOOKUP_SID_WAYPOINT);
        EXPECT_EQ(fmc.scratchpad_len, 5);
        EXPECT_EQ(fmc.dup_last, 77);
        EXPECT_EQ(fmc.dup_insert_at, 88);
        if (c.result[0] == 'N' || c.result[0] == 'S') {
            ASSERT_EQ(result, 0);
            EXPECT_STREQ(fmc.dup_ident[0], c.result);  // no "SD|" for a typed position
            EXPECT_STREQ(fmc.dup_desc[0], c.text);
            EXPECT_EQ(scratchpad(), "");
        } else {
            EXPECT_EQ(result, LOOKUP_FAILED);
            EXPECT_EQ(scratchpad(), c.result);
            if (std::string(c.result) == MSG_INVALID_ENTRY) {
                EXPECT_STREQ(fmc.dup_lat_hemi[0], "");
                EXPECT_STREQ(fmc.dup_lat_deg[0], "");
            }
        }
    }

    enter("N47.27 W122.18");
    ASSERT_EQ(lookup_waypoint(1, LOOKUP_PILOT_CHOOSES), 0);
    EXPECT_NEAR(parse_coordinate(fmc.dup_lat_hemi[0], fmc.dup_lat_deg[0], fmc.dup_lat_min[0]), 47 + 27.0 / 60, EXACT_TOL);
    EXPECT_NEAR(parse_coordinate(fmc.dup_lon_hemi[0], fmc.dup_lon_deg[0], fmc.dup_lon_min[0]), -(122 + 18.0 / 60),
                EXACT_TOL);
}

// Old characters behind the terminator of a shorter text must not complete
// it into a valid position.
TEST_F(Navdata, TypedPositionIgnoresCharactersBehindTheText) {
    use_folder("missing");
    memcpy(fmc.entry_text, "N47.27 W122.18", 15);
    fmc.entry_text[12] = '\0';  // "N47.27 W122." with "8" still in the buffer
    EXPECT_EQ(lookup_waypoint(1, LOOKUP_PILOT_CHOOSES), LOOKUP_FAILED);
    EXPECT_EQ(scratchpad(), MSG_INVALID_ENTRY);
}

TEST_F(Navdata, SingleMatchIsTakenAtOnce) {
    use_folder("waypoints");
    stain_match_table();
    enter("SEA");
    ASSERT_EQ(lookup_waypoint(4, LOOKUP_PILOT_CHOOSES), 0);
    EXPECT_STREQ(fmc.dup_ident[0], "SEA");
    EXPECT_STREQ(fmc.dup_desc[0], "VORTAC");
    EXPECT_STREQ(fmc.dup_lat_min[0], "26.07");
    EXPECT_STREQ(fmc.dup_lon_hemi[0], "W");
    EXPECT_STREQ(fmc.dup_lon_min[0], "18.58");
    EXPECT_EQ(fmc.dup_last, 0);
    EXPECT_EQ(fmc.dup_insert_at, 4);
    EXPECT_EQ(fmc.current_page, 6);
    EXPECT_STREQ(fmc.dup_ident[1], "STALE");  // a single match lists nothing
}

TEST_F(Navdata, SeveralMatchesWaitOnTheChoosePage) {
    use_folder("waypoints");
    struct Case {
        const char* ident;
        std::vector<std::string> descriptions;  // rows 0.. in file order
    } cases[] = {
        {"DUP", {"FIRST", "SECOND", "THIRD"}},
        // The last record of the file ends the run.
        {"ZZZ", {"LAST1", "LAST2"}},
        // Thirteen records: the table keeps the first twelve.
        {"EDGE12", {"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11", "R12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        fmc_reset_state();
        stain_match_table();
        enter(c.ident);
        ASSERT_EQ(lookup_waypoint(5, LOOKUP_PILOT_CHOOSES), LOOKUP_LIST_SHOWN);
        EXPECT_EQ(fmc.current_page, CHOOSE_POINT_PAGE);
        int last = static_cast<int>(c.descriptions.size()) - 1;
        EXPECT_EQ(fmc.dup_last, last);
        EXPECT_EQ(fmc.dup_insert_at, 5);
        for (int r = 0; r < MAX_MATCHES; r++) {
            if (r <= last) {
                EXPECT_STREQ(fmc.dup_ident[r], c.ident);
                EXPECT_EQ(fmc.dup_desc[r], c.descriptions[r]);
                EXPECT_STRNE(fmc.dup_lat_deg[r], "STALE");
            } else {
                EXPECT_STREQ(fmc.dup_ident[r], "");
                EXPECT_STREQ(fmc.dup_desc[r], "");
            }
        }
        EXPECT_EQ(scratchpad(), "");
    }
    // The twelfth row holds the twelfth record's own words.
    EXPECT_STREQ(fmc.dup_lat_deg[11], "12");
}

TEST_F(Navdata, SearchOutcomesOnOddRecords) {
    use_folder("waypoints");
    struct Case {
        const char* ident;
        int result;
        const char* desc;  // row 0 description, or the message
    } cases[] = {
        // A second run of the identifier further down is never seen.
        {"OLD", 0, "FIRSTRUN"},
        // A description of 40 characters is cut to 26; the words after it
        // are still the record's own.
        {"LONGDESC", 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        // Only first words of lines are identifiers, also in a line of over
        // 1000 characters where the word stands at column 999.
        {"HIDDEN", LOOKUP_FAILED, MSG_DATA_NOT_FOUND},
        // The record after that long line is still found.
        {"LONGDESC", 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"ALPH", LOOKUP_FAILED, MSG_DATA_NOT_FOUND},
        {"sea", LOOKUP_FAILED, MSG_DATA_NOT_FOUND},
        {"ALPHA VOR", LOOKUP_FAILED, MSG_DATA_NOT_FOUND},  // two words are no identifier
        {"", LOOKUP_FAILED, MSG_DATA_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        stain_match_table();
        copy_text(fmc.scratchpad, "");
        enter(c.ident);
        ASSERT_EQ(lookup_waypoint(2, LOOKUP_PILOT_CHOOSES), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(fmc.dup_desc[0], c.desc);
            EXPECT_EQ(fmc.dup_last, 0);
        } else {
            EXPECT_EQ(scratchpad(), c.desc);
            EXPECT_STREQ(fmc.dup_desc[0], "STALE");  // a failed search leaves the table alone
            EXPECT_EQ(fmc.dup_last, 77);
        }
    }
    enter("LONGDESC");
    ASSERT_EQ(lookup_waypoint(2, LOOKUP_PILOT_CHOOSES), 0);
    EXPECT_STREQ(fmc.dup_lat_hemi[0], "N");
    EXPECT_STREQ(fmc.dup_lon_min[0], "15");
}

// Procedure waypoints take the match nearest their airport within 400 nm.
TEST_F(Navdata, ProcedureWaypointsTakeTheNearestMatch) {
    use_folder("waypoints");
    struct Case {
        const char* ident;
        int mode;
        int result;
        const char* ident_row;  // the prefixed identifier in the chosen row
    } cases[] = {
        {"FIXA", LOOKUP_SID_WAYPOINT, 1, "SD|FIXA"},        // 150 nm in row 0, 20 nm in row 1
        {"STARFIX", LOOKUP_STAR_WAYPOINT, 0, "SR|STARFIX"}, // ~12 nm in row 0, ~236 nm in row 1
        {"TIE", LOOKUP_SID_WAYPOINT, 1, "SD|TIE"},          // equal distances: the higher row
        {"INSIDE", LOOKUP_SID_WAYPOINT, 0, "SD|INSIDE"},    // 399 nm
        {"FAR", LOOKUP_SID_WAYPOINT, LOOKUP_FAILED, "SD|FAR"}, // 401 nm, the only match
        {"FIXA", LOOKUP_STAR_WAYPOINT, LOOKUP_FAILED, "SR|FIXA"}, // far from the destination
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        fmc_reset_state();
        fmc.route_count = 3;
        fmc.route_lat[0] = 47.0;
        fmc.route_lon[0] = -122.0;
        fmc.route_lat[3] = -(33 + 56.0 / 60);
        fmc.route_lon[3] = 151 + 10.0 / 60;
        stain_match_table();
        enter(c.ident);
        int result = lookup_waypoint(2, c.mode);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(fmc.dup_last, 77);
        EXPECT_EQ(fmc.dup_insert_at, 88);
        EXPECT_EQ(fmc.current_page, 6);
        // The rows read stay in the table either way.
        EXPECT_STREQ(fmc.dup_ident[0], c.ident_row);
        if (result >= 0) {
            EXPECT_STREQ(fmc.dup_ident[result], c.ident_row);
            EXPECT_EQ(scratchpad(), "");
        } else {
            EXPECT_EQ(scratchpad(), MSG_DATA_NOT_FOUND);
        }
    }
}

// ===========================================================================
// Airports and runways

TEST_F(Navdata, AirportWithThreeRunways) {
    use_folder("airports");
    for (auto& row : fmc.departure_runways) copy_text(row.field[RUNWAY_IDENT], "OLD");
    double lat = 0, lon = 0;
    ASSERT_TRUE(find_airport(DEPARTURE_SIDE, "XAAA", AIRPORT_REPORTING, &lat, &lon));
    EXPECT_NEAR(lat, 47.45, EXACT_TOL);
    EXPECT_NEAR(lon, -(122 + 18.5 / 60), EXACT_TOL);
    EXPECT_STREQ(fmc.airport_ident[0], "XAAA");
    EXPECT_STREQ(fmc.airport_field1[0], "w");  // the first line of the identifier wins
    EXPECT_STREQ(fmc.airport_lon_min[0], "18.5");
    EXPECT_EQ(fmc.departure_runway_last, 2);
    const char* expected[3][4] = {{"16L", "3000", "ww", "118.30"}, {"34R", "3000", "ww", "121.10"}, {"09", "2500", "ww", "119.00"}};
    for (int r = 0; r < 3; r++)
        for (int f = 0; f < RUNWAY_FIELDS; f++) EXPECT_STREQ(fmc.departure_runways[r].field[f], expected[r][f]);
    for (int r = 3; r < MAX_RUNWAYS; r++)
        for (int f = 0; f < RUNWAY_FIELDS; f++) EXPECT_STREQ(fmc.departure_runways[r].field[f], "") << r;
    EXPECT_STREQ(fmc.airport_ident[1], "");  // the other side is untouched
    EXPECT_EQ(scratchpad(), "");
}

TEST_F(Navdata, RunwayListEnds) {
    use_folder("airports");
    struct Case {
        const char* ident;
        int last;
        const char* last_ident;  // ident of the last runway row
    } cases[] = {
        {"XNONE", -1, nullptr},  // terminator right after the airport line
        {"XFULL", 15, "16"},     // sixteen records and no terminator
        {"XEND", 0, "27"},       // the file ends inside the list
        // The entry equals the first word of a runway line before XAAA: the
        // runway line is taken as the airport line, and the next airport
        // line's third word "N" then ends the list.
        {"16L", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        for (auto& row : fmc.destination_runways) copy_text(row.field[RUNWAY_FREQUENCY], "OLD");
        ASSERT_TRUE(find_airport(DESTINATION_SIDE, c.ident, AIRPORT_REPORTING, nullptr, nullptr));
        EXPECT_STREQ(fmc.airport_ident[1], c.ident);
        EXPECT_EQ(fmc.destination_runway_last, c.last);
        if (c.last_ident != nullptr) {
            EXPECT_STREQ(fmc.destination_runways[c.last].field[RUNWAY_IDENT], c.last_ident);
        }
        for (int r = c.last + 1; r < MAX_RUNWAYS; r++)
            EXPECT_STREQ(fmc.destination_runways[r].field[RUNWAY_FREQUENCY], "") << r;
    }
    EXPECT_STREQ(fmc.airport_field1[1], "3000");  // "16L" matched the runway line
    EXPECT_STREQ(fmc.destination_runways[15].field[RUNWAY_LENGTH], "");

    // Words over 26 characters are cut; the record's later words stay in place.
    ASSERT_TRUE(find_airport(DESTINATION_SIDE, "XLONG", AIRPORT_REPORTING, nullptr, nullptr));
    EXPECT_STREQ(fmc.airport_field1[1], "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_STREQ(fmc.airport_lat_hemi[1], "N");
    EXPECT_EQ(fmc.destination_runway_last, 0);
    EXPECT_STREQ(fmc.destination_runways[0].field[RUNWAY_IDENT], "RWYLONGIDENTABCDEFGHIJKLMN");
    EXPECT_STREQ(fmc.destination_runways[0].field[RUNWAY_FREQUENCY], "120.00");
}

TEST_F(Navdata, AirportNotFoundChangesNothing) {
    struct Case {
        const char* folder;
        const char* ident;
        AirportLookupForm form;
        const char* message;
    } cases[] = {
        {"airports", "xaaa", AIRPORT_REPORTING, MSG_DATA_NOT_FOUND},
        {"airports", "XAA", AIRPORT_REPORTING, MSG_DATA_NOT_FOUND},
        {"airports", "", AIRPORT_REPORTING, MSG_DATA_NOT_FOUND},
        {"airports", "XAAA w", AIRPORT_REPORTING, MSG_DATA_NOT_FOUND},
        {"airports", "xaaa", AIRPORT_QUIET, ""},
        {"missing", "XAAA", AIRPORT_REPORTING, MSG_FILE_NOT_FOUND},
        {"missing", "XAAA", AIRPORT_QUIET, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.ident);
        use_folder(c.folder);
        copy_text(fmc.scratchpad, "");
        copy_text(fmc.airport_ident[0], "KEEP");
        copy_text(fmc.departure_runways[0].field[RUNWAY_IDENT], "KEEP");
        copy_text(fmc.departure_runways[5].field[RUNWAY_IDENT], "KEEP");
        fmc.departure_runway_last = 7;
        double lat = 99, lon = 99;
        EXPECT_FALSE(find_airport(DEPARTURE_SIDE, c.ident, c.form, &lat, &lon));
        EXPECT_EQ(scratchpad(), c.message);
        EXPECT_STREQ(fmc.airport_ident[0], "KEEP");
        EXPECT_STREQ(fmc.departure_runways[0].field[RUNWAY_IDENT], "KEEP");
        EXPECT_STREQ(fmc.departure_runways[5].field[RUNWAY_IDENT], "KEEP");
        EXPECT_EQ(fmc.departure_runway_last, 7);
        EXPECT_EQ(lat, 99);
        EXPECT_EQ(lon, 99);
    }
}

// ===========================================================================
// SIDs and STARs

TEST_F(Navdata, ProcedureGroupsOfferAllButTheirLastRecord) {
    use_folder("procedures");
    struct Case {
        const char* airport;
        std::vector<std::string> offered;  // empty: fails with "DATA NOT FOUND"
    } cases[] = {
        {"KFOUR", {"ONE", "TWO", "THREE"}},
        {"KTWO", {"FIRST"}},
        {"KONE", {}},
        {"KNONE", {}},
        // One record early in the file, two near its end: all three taken.
        {"KSCAT", {"EARLY", "LATE1"}},
        // A record whose waypoints run over two lines.
        {"KSPLIT", {"ALPHA"}},
        // A count of 13: twelve waypoints kept, the thirteenth word (on the
        // next line) read away so the group goes on.
        {"KBIG", {"A", "LONG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.airport);
        fmc_reset_state();
        copy_text(fmc.departure_airport, c.airport);
        for (auto& p : fmc.procedures) copy_text(p.field[PROC_NAME], "STALE");
        bool ok = load_procedures(PROCEDURE_SID);
        EXPECT_EQ(ok, !c.offered.empty());
        EXPECT_EQ(fmc.procedure_side, PROCEDURE_SID);
        EXPECT_EQ(scratchpad(), c.offered.empty() ? MSG_DATA_NOT_FOUND : "");
        for (int s = 0; s < MAX_PROCEDURES; s++) {
            std::string expected = s < static_cast<int>(c.offered.size()) ? c.offered[s] : "";
            EXPECT_EQ(fmc.procedures[s].field[PROC_NAME], expected) << s;
        }
    }

    copy_text(fmc.departure_airport, "KFOUR");
    ASSERT_TRUE(load_procedures(PROCEDURE_SID));
    EXPECT_STREQ(fmc.procedures[2].field[PROC_AIRPORT], "KFOUR");
    EXPECT_STREQ(fmc.procedures[2].field[PROC_QUALIFIER], "Q3");
    EXPECT_EQ(fmc.procedure_waypoint_count[2], 3);
    EXPECT_STREQ(fmc.procedures[2].field[PROC_FIRST_WAYPOINT + 2], "WPX");
    EXPECT_STREQ(fmc.procedures[2].field[PROC_FIRST_WAYPOINT + 3], "");
    // The last record taken keeps its waypoints; only name and qualifier go.
    EXPECT_STREQ(fmc.procedures[3].field[PROC_QUALIFIER], "");
    EXPECT_STREQ(fmc.procedures[3].field[PROC_FIRST_WAYPOINT], "WPD");

    copy_text(fmc.departure_airport, "KSPLIT");
    ASSERT_TRUE(load_procedures(PROCEDURE_SID));
    EXPECT_EQ(fmc.procedure_waypoint_count[0], 3);
    EXPECT_STREQ(fmc.procedures[0].field[PROC_FIRST_WAYPOINT + 2], "WPX");

    copy_text(fmc.departure_airport, "KBIG");
    ASSERT_TRUE(load_procedures(PROCEDURE_SID));
    EXPECT_EQ(fmc.procedure_waypoint_count[1], PROCEDURE_WAYPOINTS);
    EXPECT_STREQ(fmc.procedures[1].field[PROC_FIRST_WAYPOINT + 11], "W12");
    EXPECT_STREQ(fmc.procedures[2].field[PROC_AIRPORT], "KBIG");  // END was taken
    EXPECT_STREQ(fmc.procedures[2].field[PROC_FIRST_WAYPOINT], "Y");
}

TEST_F(Navdata, ProcedureTableHoldsFiftyFour) {
    use_folder("procedures");
    copy_text(fmc.departure_airport, "KMAX");  // 55 records
    ASSERT_TRUE(load_procedures(PROCEDURE_SID));
    EXPECT_STREQ(fmc.procedures[52].field[PROC_NAME], "P53");
    EXPECT_STREQ(fmc.procedures[53].field[PROC_NAME], "");  // the 54th, the last taken
    EXPECT_STREQ(fmc.procedures[53].field[PROC_FIRST_WAYPOINT], "A54");  // not the 55th
}

TEST_F(Navdata, ProcedureCountsReadAsNumbers) {
    use_folder("counts");
    copy_text(fmc.departure_airport, "KAAA");
    ASSERT_TRUE(load_procedures(PROCEDURE_SID));
    // 1, "-5", "abc", and a 20-digit count cut short by the end of the file.
    int expected[] = {1, 0, 0, 2};
    for (int s = 0; s < 4; s++) EXPECT_EQ(fmc.procedure_waypoint_count[s], expected[s]) << s;
    EXPECT_STREQ(fmc.procedures[2].field[PROC_NAME], "WORD");
    EXPECT_STREQ(fmc.procedures[3].field[PROC_FIRST_WAYPOINT + 1], "W2");
    EXPECT_STREQ(fmc.procedures[3].field[PROC_FIRST_WAYPOINT + 2], "");
}

TEST_F(Navdata, StarsReplaceSidsAndFailuresKeepTheTable) {
    use_folder("procedures");
    copy_text(fmc.departure_airport, "KFOUR");
    copy_text(fmc.destination_airport, "KDEST");
    ASSERT_TRUE(load_procedures(PROCEDURE_SID));
    ASSERT_TRUE(load_procedures(PROCEDURE_STAR));
    EXPECT_EQ(fmc.procedure_side, PROCEDURE_STAR);
    EXPECT_STREQ(fmc.procedures[0].field[PROC_NAME], "STAR1");
    EXPECT_STREQ(fmc.procedures[0].field[PROC_FIRST_WAYPOINT + 1], "WPE");
    EXPECT_STREQ(fmc.procedures[1].field[PROC_NAME], "");
    EXPECT_STREQ(fmc.procedures[2].field[PROC_NAME], "");  // the SIDs are gone

    // No "stardata.fmc" although "siddata.fmc" is there.
    use_folder("sid_only");
    copy_text(fmc.departure_airport, "KAAA");
    ASSERT_TRUE(load_procedures(PROCEDURE_SID));
    copy_text(fmc.destination_airport, "KAAA");
    EXPECT_FALSE(load_procedures(PROCEDURE_STAR));
    EXPECT_EQ(scratchpad(), MSG_NO_STARS);
    EXPECT_EQ(fmc.procedure_side, PROCEDURE_SID);
    EXPECT_STREQ(fmc.procedures[0].field[PROC_NAME], "S1");

    // The file ends right behind the first word of a line: what was read
    // stays, no name is cleared, and the kind is not noted.
    use_folder("procedures_cut");
    fmc.procedure_side = 0;
    copy_text(fmc.scratchpad, "");
    copy_text(fmc.procedures[0].field[PROC_NAME], "OLD");
    copy_text(fmc.procedures[1].field[PROC_NAME], "KEEP");
    EXPECT_FALSE(load_procedures(PROCEDURE_SID));
    EXPECT_EQ(scratchpad(), MSG_DATA_NOT_FOUND);
    EXPECT_EQ(fmc.procedure_side, 0);
    EXPECT_STREQ(fmc.procedures[0].field[PROC_NAME], "S1");
    EXPECT_STREQ(fmc.procedures[1].field[PROC_NAME], "KEEP");
}

// ===========================================================================
// Every reader against files that are empty, binary junk, missing or CRLF.

enum Reader { WAYPOINT, AIRPORT, SIDS, STARS };

// Runs one reader for identifier "KAAA"/"SEA"; returns whether it succeeded.
bool run_reader(Reader reader) {
    copy_text(fmc.departure_airport, "KAAA");
    copy_text(fmc.destination_airport, "KAAA");
    switch (reader) {
    case WAYPOINT:
        copy_text(fmc.entry_text, "SEA");
        return lookup_waypoint(1, LOOKUP_PILOT_CHOOSES) != LOOKUP_FAILED;
    case AIRPORT:
        return find_airport(DEPARTURE_SIDE, "XAAA", AIRPORT_REPORTING, nullptr, nullptr);
    case SIDS:
        return load_procedures(PROCEDURE_SID);
    case STARS:
        return load_procedures(PROCEDURE_STAR);
    }
    return false;
}

TEST_F(Navdata, EmptyJunkAndMissingFiles) {
    struct Case {
        const char* folder;
        Reader reader;
        const char* message;
    } cases[] = {
        {"empty", WAYPOINT, MSG_DATA_NOT_FOUND},   {"empty", AIRPORT, MSG_DATA_NOT_FOUND},
        {"empty", SIDS, MSG_DATA_NOT_FOUND},       {"empty", STARS, MSG_DATA_NOT_FOUND},
        {"junk", WAYPOINT, MSG_DATA_NOT_FOUND},    {"junk", AIRPORT, MSG_DATA_NOT_FOUND},
        {"junk", SIDS, MSG_DATA_NOT_FOUND},        {"junk", STARS, MSG_DATA_NOT_FOUND},
        {"missing", WAYPOINT, MSG_FILE_NOT_FOUND}, {"missing", AIRPORT, MSG_FILE_NOT_FOUND},
        {"missing", SIDS, MSG_NO_SIDS},            {"missing", STARS, MSG_NO_STARS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " reader " + std::to_string(c.reader));
        fmc_reset_state();
        use_folder(c.folder);
        EXPECT_FALSE(run_reader(c.reader));
        EXPECT_EQ(scratchpad(), c.message);
    }
}

TEST_F(Navdata, CrlfFilesReadLikeLf) {
    use_folder("crlf");
    enter("SEA");  // two records, the second the last line of the file
    ASSERT_EQ(lookup_waypoint(1, LOOKUP_PILOT_CHOOSES), LOOKUP_LIST_SHOWN);
    EXPECT_STREQ(fmc.dup_lon_min[0], "18.58");
    EXPECT_STREQ(fmc.dup_lon_min[1], "0");

    ASSERT_TRUE(find_airport(DEPARTURE_SIDE, "XAAA", AIRPORT_REPORTING, nullptr, nullptr));
    EXPECT_EQ(fmc.departure_runway_last, 1);
    EXPECT_STREQ(fmc.departure_runways[1].field[RUNWAY_FREQUENCY], "121.10");
    ASSERT_TRUE(find_airport(DEPARTURE_SIDE, "XBBB", AIRPORT_REPORTING, nullptr, nullptr));
    EXPECT_EQ(fmc.departure_runway_last, -1);

    copy_text(fmc.departure_airport, "KAAA");
    ASSERT_TRUE(load_procedures(PROCEDURE_SID));
    EXPECT_STREQ(fmc.procedures[0].field[PROC_FIRST_WAYPOINT + 1], "WPB");
    EXPECT_STREQ(fmc.procedures[1].field[PROC_NAME], "TWO");
    EXPECT_STREQ(fmc.procedures[2].field[PROC_NAME], "");
}

// Every way out of every reader closes its file.
TEST_F(Navdata, NoFileStaysOpen) {
    auto open_files = [] {
        int n = 0;
        for (auto& e : fs::directory_iterator("/proc/self/fd")) (void)e, n++;
        return n;
    };
    int before = open_files();
    for (const char* folder : {"waypoints", "airports", "procedures", "procedures_cut", "empty", "junk", "missing"}) {
        use_folder(folder);
        for (Reader r : {WAYPOINT, AIRPORT, SIDS, STARS}) run_reader(r);
        for (const char* ident : {"DUP", "FIXA", "NOPE"}) {
            enter(ident);
            lookup_waypoint(1, LOOKUP_PILOT_CHOOSES);
            lookup_waypoint(1, LOOKUP_SID_WAYPOINT);
        }
        find_airport(DESTINATION_SIDE, "NOPE", AIRPORT_QUIET, nullptr, nullptr);
    }
    fs::current_path(NAVDATA_FIXTURES);
    EXPECT_EQ(open_files(), before);
}

// Records, words and lines that straddle the reader's block boundaries: the
// first identifier looked for begins at every offset around the end of the
// first block, and a line far longer than a block follows. Written to a
// temporary folder since the files are large.
TEST_F(Navdata, RecordsAcrossBlockBoundaries) {
    const size_t BLOCK = 64 * 1024;
    fs::path dir = fs::temp_directory_path() / ("navdata_blocks_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    const std::string filler_line = "FILLER X N 1 0 E 1 0\n";
    const std::string long_line = "LONGLINE " + std::string(3 * BLOCK, 'x') + " fake X N 0 0 E 0 0\n";
    for (int shift = -80; shift <= 40; shift++) {
        SCOPED_TRACE(shift);
        // Filler lines, then one stretched line that ends right before the
        // identifier looked for, so that it begins at BLOCK + shift.
        std::string head;
        size_t target = BLOCK + shift;
        while (head.size() + 2 * filler_line.size() < target) head += filler_line;
        head += "PAD " + std::string(target - head.size() - 5, 'p') + "\n";
        ASSERT_EQ(head.size(), target);
        {
            std::ofstream nav("navdata.fmc", std::ios::binary);
            nav << head << "SEA VORTAC N 47 26.07 W 122 18.58\nSEA SECOND S 1 2 E 3 4\n"
                << long_line << "ZZZ X N 0 0 E 0 0\n";
            std::ofstream air("airdata.fmc", std::ios::binary);
            air << head << "SEA w N 47 27 W 122 18\n16L 3000 ww 118.30\n34R 3000 ww 121.10\n- - - -\n"
                << long_line << "XAFT w N 1 0 E 1 0\n09 2000 ww 120.00\n- - - -\n";
        }
        enter("SEA");
        ASSERT_EQ(lookup_waypoint(1, LOOKUP_PILOT_CHOOSES), LOOKUP_LIST_SHOWN);
        EXPECT_EQ(fmc.dup_last, 1);
        EXPECT_STREQ(fmc.dup_desc[0], "VORTAC");
        EXPECT_STREQ(fmc.dup_lon_min[0], "18.58");
        EXPECT_STREQ(fmc.dup_lon_min[1], "4");
        ASSERT_TRUE(find_airport(DEPARTURE_SIDE, "SEA", AIRPORT_REPORTING, nullptr, nullptr));
        EXPECT_EQ(fmc.departure_runway_last, 1);
        EXPECT_STREQ(fmc.departure_runways[1].field[RUNWAY_FREQUENCY], "121.10");
        enter("ZZZ");
        EXPECT_EQ(lookup_waypoint(1, LOOKUP_PILOT_CHOOSES), 0);
        ASSERT_TRUE(find_airport(DEPARTURE_SIDE, "XAFT", AIRPORT_REPORTING, nullptr, nullptr));
        EXPECT_STREQ(fmc.departure_runways[0].field[RUNWAY_IDENT], "09");
        enter("fake");  // inside the long line, never a first word
        EXPECT_EQ(lookup_waypoint(1, LOOKUP_PILOT_CHOOSES), LOOKUP_FAILED);
    }
    fs::current_path(NAVDATA_FIXTURES);
    fs::remove_all(dir);
}

}  // namespace
