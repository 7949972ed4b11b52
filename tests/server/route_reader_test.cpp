// The route read back from the CDU's pages: entries placed from the
// databases or, typed as positions, by themselves; pages not shown kept and
// moved by an insertion or deletion a shown page reveals.
#include "panelhost/server/route_reader.h"

#include "tests/server/test_support.h"

#include "fmc/cdu/cdu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using nlohmann::json;
using namespace panelhost::server;
using namespace server_test;

namespace {

// A CDU screen as the reader sees it: lines by element name.
struct Screen {
    std::map<std::string, std::string> lines;
    RouteReader::LineText text() const {
        return [this](const char* e) {
            auto it = lines.find(e);
            return it == lines.end() ? std::string() : it->second;
        };
    }
    // RTE LEGS page `page` showing these identifiers, blank lines after.
    void legs(int page, std::vector<std::string> idents) {
        char title[SCREEN_LINE_SIZE];
        std::snprintf(title, sizeof title, TITLE_LEGS, page);
        lines["title"] = title;
        for (int k = 1; k <= 6; ++k)
            lines["d" + std::to_string(k)] = k <= static_cast<int>(idents.size()) ? idents[k - 1] + "       FL100" : "";
    }
};

std::vector<std::string> planned(RouteReader& r) {
    std::vector<std::string> out;
    const json route = r.route_json();
    for (const json& f : route["planned"]) out.push_back(f["ident"]);
    return out;
}

class RouteReaderTest : public ::testing::Test {
protected:
    NavDatabase db{FIXTURES + "/navdata"};
    RouteReader reader{db};
    Screen screen;
};

} // namespace

TEST(TypedPosition, IsReadFromTheScratchpadsFormOnly) {
    struct Case {
        const char* text;
        const char* short_form;   // nullptr: not a typed position
        double lat, lon;
    };
    const Case cases[] = {
        {"N47.27 W122.18", "N47W122", deg(47, 27), -deg(122, 18)},
        {"S33.56 E151.10   ", "S33E151", -deg(33, 56), deg(151, 10)},   // blanks after it
        {"N90.00 E180.00", "N90E180", 90, 180},
        {"N90.01 E000.00", nullptr, 0, 0},     // beyond the pole
        {"N47.60 W122.18", nullptr, 0, 0},     // minutes run to 59
        {"N47.27 W180.01", nullptr, 0, 0},
        {"N47.2 W122.18", nullptr, 0, 0},
        {"X47.27 W122.18", nullptr, 0, 0},
        {"N47.27W122.18 ", nullptr, 0, 0},
        {"KSEA", nullptr, 0, 0},
        {"", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = read_typed_position(c.text);
        ASSERT_EQ(p.has_value(), c.short_form != nullptr);
        if (!p) continue;
        EXPECT_EQ(p->short_form, c.short_form);
        EXPECT_NEAR(p->lat_deg, c.lat, COORD_TOLERANCE_DEG);
        EXPECT_NEAR(p->lon_deg, c.lon, COORD_TOLERANCE_DEG);
    }
    // The short form alone gives whole degrees.
    auto whole = read_short_form("S33E151");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->lat_deg, -33);
    EXPECT_EQ(whole->lon_deg, 151);
    for (const char* not_one : {"N47W12", "N95W122", "OLM", "N47X122"}) EXPECT_FALSE(read_short_form(not_one)) << not_one;
}

TEST_F(RouteReaderTest, EntriesArePlacedFromTheDatabasesOrByTheirTypedPosition) {
    reader.reset(std::nullopt, std::nullopt);
    // Typed, then entered: the scratchpad showed the whole position.
    screen.lines["scratch"] = "N47.27 W122.18";
    reader.read_strip(screen.text(), 47.4, -122.3);
    screen.lines["scratch"] = "";
    screen.legs(1, {"KSEA", "DUP", "N47W122", "N46W121", "BTG", "KPDX"});
    reader.read_page(screen.text());
    screen.lines["title"] = TITLE_PROGRESS;   // another page: the route stays
    reader.read_page(screen.text());
    json route = reader.route_json();
    ASSERT_EQ(route["planned"].size(), 6u);
    struct Expected {
        const char* ident;
        double lat, lon;
    };
    const Expected expected[] = {
        {"KSEA", deg(47, 26.850), -deg(122, 18.775)},
        {"DUP", 47.0, -122.0},            // of the two, the one near KSEA
        {"N47W122", deg(47, 27), -deg(122, 18)},
        {"N46W121", 46, -121},            // never seen typed: whole degrees
        {"BTG", deg(45, 44.853), -deg(122, 35.456)},
        {"KPDX", deg(45, 35.295), -deg(122, 35.693)},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].ident);
        EXPECT_EQ(route["planned"][i]["ident"], expected[i].ident);
        EXPECT_NEAR(route["planned"][i]["lat"].get<double>(), expected[i].lat, COORD_TOLERANCE_DEG);
        EXPECT_NEAR(route["planned"][i]["lon"].get<double>(), expected[i].lon, COORD_TOLERANCE_DEG);
    }
}

TEST_F(RouteReaderTest, AnInsertionOrDeletionOnOnePageMovesTheLaterPages) {
    reader.reset(std::nullopt, std::nullopt);
    screen.legs(1, {"KSEA", "N41W121", "N42W121", "N43W121", "N44W121", "N45W121"});
    reader.read_page(screen.text());
    screen.legs(2, {"N46W121", "KPDX"});
    reader.read_page(screen.text());
    EXPECT_EQ(planned(reader), (std::vector<std::string>{"KSEA", "N41W121", "N42W121", "N43W121", "N44W121",
                                                         "N45W121", "N46W121", "KPDX"}));
    // OLM inserted before the third entry: page 2's entries move down by one.
    screen.legs(1, {"KSEA", "N41W121", "OLM", "N42W121", "N43W121", "N44W121"});
    reader.read_page(screen.text());
    EXPECT_EQ(planned(reader), (std::vector<std::string>{"KSEA", "N41W121", "OLM", "N42W121", "N43W121", "N44W121",
                                                         "N45W121", "N46W121", "KPDX"}));
    // The second entry deleted: they move up again.
    screen.legs(1, {"KSEA", "OLM", "N42W121", "N43W121", "N44W121", "N45W121"});
    reader.read_page(screen.text());
    EXPECT_EQ(planned(reader), (std::vector<std::string>{"KSEA", "OLM", "N42W121", "N43W121", "N44W121", "N45W121",
                                                         "N46W121", "KPDX"}));
    // A blank line on a page ends the route there.
    screen.legs(2, {"KPDX"});
    reader.read_page(screen.text());
    EXPECT_EQ(planned(reader).back(), "KPDX");
    EXPECT_EQ(planned(reader).size(), 7u);
}

TEST_F(RouteReaderTest, AnotherPairOfAirportsStartsANewRoute) {
    reader.reset(std::nullopt, std::nullopt);
    screen.legs(1, {"KSEA", "OLM", "KPDX"});
    reader.read_page(screen.text());
    screen.lines = {{"title", TITLE_ROUTE}, {"d1", "KPDX                   KSEA"}};
    EXPECT_TRUE(reader.read_page(screen.text()));
    json route = reader.route_json();
    EXPECT_EQ(route["departure"]["ident"], "KPDX");
    EXPECT_EQ(route["destination"]["ident"], "KSEA");
    EXPECT_TRUE(route["planned"].empty());
    EXPECT_FALSE(reader.read_page(screen.text()));   // the same pair again: nothing new
}

TEST_F(RouteReaderTest, ARouteThatLostTheActiveWaypointIsLeftOutUntilShownAgain) {
    reader.reset(std::nullopt, std::nullopt);
    struct Step {
        const char* what;
        std::vector<std::string> page1;   // empty: another page shown
        const char* strip;                // the strip's second line
        size_t planned;                   // entries the map gets
    };
    const Step steps[] = {
        {"known to its end, heading for OLM", {"KSEA", "OLM", "BTG", "KPDX"}, "OLM      192  42", 4},
        {"a recalled plan heads for DUP, unseen", {}, "DUP      150  12", 0},
        {"its page shown: the new route", {"KSEA", "DUP", "KPDX"}, "DUP      150  12", 3},
        // SD|ABCDEF has no place in the fixture databases: KSEA and KPDX are drawn.
        {"a long identifier cut by the strip", {"KSEA", "SD|ABCDEF", "KPDX"}, "SD|ABCDE 150  12", 2},
        {"an active waypoint the route lacks", {"KSEA", "SD|ABCDEF", "KPDX"}, "SD|ABCDX 150  12", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        screen.lines["mini2"] = s.strip;
        reader.read_strip(screen.text(), 47.4, -122.3);
        if (!s.page1.empty()) {
            screen.legs(1, s.page1);
        } else {
            screen.lines["title"] = TITLE_PLANS_MENU;
        }
        reader.read_page(screen.text());
        EXPECT_EQ(reader.route_json()["planned"].size(), s.planned);
    }
    // A route not yet known to its end is kept, whatever the strip says: the
    // active waypoint may stand on a page not shown.
    reader.reset(std::nullopt, std::nullopt);
    screen.legs(1, {"KSEA", "N41W121", "N42W121", "N43W121", "N44W121", "N45W121"});
    reader.read_page(screen.text());
    screen.lines["mini2"] = "N47W121  150  12";
    reader.read_strip(screen.text(), 47.4, -122.3);
    EXPECT_EQ(reader.route_json()["planned"].size(), 6u);
}
