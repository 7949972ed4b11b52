// The cockpit's flight-plan routes over a running cockpit: a route file
// imported into the run folder's library is listed, RECALL on the CDU brings
// it in, it downloads in every format, and a bad file is refused with the
// library untouched.
#include "flightplan/flightplan.h"
#include "panelhost/server/cockpit.h"
#include "panelhost/server/cockpit_api.h"
#include "tests/server/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace panelhost::server;
using namespace server_test;

namespace {


// Each test gets a fresh cockpit in its own run folder and a CockpitApi over it, and drives it
// through call(), which adds a "file" parameter only when a file name is given, and press(), which
// sends CDU keys. The library is read back as raw bytes from FMSplans.fmc in the current
// directory, so tests compare it byte for byte before and after a refused import. OLM's elevation
// of 3048 metres is 10000 feet, the altitude the download round trip expects back.
const std::string ROUTE_GPX = R"(<?xml version="1.0"?>
<gpx version="1.1" creator="test">
  <rte>
    <rtept lat="47.4475" lon="-122.312917"><name>KSEA</name></rtept>
    <rtept lat="46.971517" lon="-122.9018"><ele>3048</ele><name>OLM</name></rtept>
    <rtept lat="45.58825" lon="-122.594883"><name>KPDX</name></rtept>
  </rte>
</gpx>
)";

// Reads the path relative to the current directory, so it finds the run folder's library only
// while the current directory is that folder.
std::string library_bytes() {
    std::ifstream in("FMSplans.fmc", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class PlansApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        run_dir_ = fs::temp_directory_path() / ("plans-api-test-" + std::to_string(::getpid()));
        fs::remove_all(run_dir_);
        // Removing the folder first keeps a library left by an earlier run with the same process
        // id out of this test's counts.
        cockpit_ = std::make_unique<Cockpit>(fixture_cockpit(run_dir_.string()));
        cockpit_->start();
        api_ = std::make_unique<CockpitApi>(*cockpit_);
    }
    void TearDown() override {
        // The api is built on a reference to the cockpit, so it must go first.
        api_.reset();
        cockpit_.reset();
        // The current directory is moved out of the run folder before that folder is removed.
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(run_dir_);
    }

    ApiResponse call(const std::string& method, const std::string& path, const std::string& file = "",
                     const std::string& body = "") {
        ApiRequest r{method, path, {}, body};
        if (!file.empty()) r.params.emplace("file", file);
        return api_->handle(r);
    }
    void press(const std::vector<std::string>& keys) {
        // A failing ASSERT here returns only from press, so the test goes on with its next step.
        for (const auto& k : keys) ASSERT_EQ(cockpit_->press(k)["ok"], true) << k;
    }

    fs::path run_dir_;
    std::unique_ptr<Cockpit> cockpit_;
    std::unique_ptr<CockpitApi> api_;
};

} // namespace

TEST_F(PlansApiTest, AnImportedFileIsListedRecalledAndDownloaded) {
    ApiResponse r = call("POST", "/api/plans/import", "route.gpx", ROUTE_GPX);
    ASSERT_EQ(r.status, 200) << r.body;
    // The name joins the first and last points with "*"; the download name below joins them with
    // "-".
    EXPECT_EQ(json::parse(r.body)["name"], "KSEA*KPDX");

    json list = json::parse(call("GET", "/api/plans").body);
    ASSERT_EQ(list["plans"].size(), 1u);
    EXPECT_EQ(list["plans"][0]["name"], "KSEA*KPDX");
    EXPECT_EQ(list["plans"][0]["entries"], 3);
    EXPECT_EQ(list["plans"][0]["listed"], true);

    // RTE, FLIGHT PLANS (6L), RECALL (3L), the first plan (1L).
    press({"TOGGLE", "RTE", "6L", "3L", "1L"});
    json screen = cockpit_->screen();
    EXPECT_EQ(screen["lines"]["title"], "           ROUTE           ");
    EXPECT_NE(screen["lines"]["d1"].get<std::string>().find("KSEA"), std::string::npos) << screen.dump();
    EXPECT_NE(screen["lines"]["d1"].get<std::string>().find("KPDX"), std::string::npos) << screen.dump();

    // The page builds its links and its file field from the table of formats.
    ASSERT_EQ(list["formats"].size(), flightplan::formats().size());
    // Pins the fourth format's extensions, so reordering the format table breaks this line.
    EXPECT_EQ(list["formats"][3]["extensions"], json::array({".fgfp", ".xml"}));
    auto db = flightplan::Databases::load(".");
    for (const json& f : list["formats"]) {
        std::string format = f["name"];
        ApiResponse d = call("GET", std::string("/api/plans/0.") + format);
        ASSERT_EQ(d.status, 200) << format;
        bool attachment = false;
        // Any header pair can match, so the header's position among the others does not matter.
        for (const auto& [name, value] : d.headers)
            attachment |= name == "Content-Disposition" && value == "attachment; filename=\"KSEA-KPDX." + format + "\"";
        EXPECT_TRUE(attachment) << format;
        std::string file = std::string("back.") + format;
        flightplan::Plan back = flightplan::read_plan(d.body, file, *flightplan::format_by_name(format), db);
        ASSERT_EQ(back.entries.size(), 3u) << format;
        EXPECT_EQ(back.entries[1].ident, "OLM");
        // Every other format carries OLM's elevation, 3048 m, back as 10000 ft.
        EXPECT_EQ(back.entries[1].alt_ft, format == "fpl" ? 0 : 10000) << format;   // Garmin holds no altitudes
    }
    // Only plan 0 exists after one import, so index 1 is not found.
    EXPECT_EQ(call("GET", "/api/plans/1.gpx").status, 404);
}

TEST_F(PlansApiTest, ABadFileIsRefusedAndTheLibraryStaysAsItWas) {
    ASSERT_EQ(call("POST", "/api/plans/import", "route.gpx", ROUTE_GPX).status, 200);
    const std::string before = library_bytes();
    std::string bad = ROUTE_GPX;
    // Replaces exactly the nine characters of OLM's latitude, so the file still parses and only
    // the range check refuses it.
    bad.replace(bad.find("46.971517"), 9, "96.971517");
    ApiResponse r = call("POST", "/api/plans/import", "bad.gpx", bad);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(json::parse(r.body)["error"], "bad.gpx:5: <rtept>: latitude 96.971517 out of range (-90..90)");
    // An extension of no known format is refused before any parsing of the body.
    EXPECT_EQ(call("POST", "/api/plans/import", "x.txt", "nothing").status, 400);
    // A message quoting bytes that are not UTF-8 (from the name or the file)
    // is still a JSON answer, the bytes replaced.
    ApiResponse latin1 = call("POST", "/api/plans/import", "route\xe9.gpx", "nothing");
    EXPECT_EQ(latin1.status, 400);
    EXPECT_TRUE(json::accept(latin1.body)) << latin1.body;
    EXPECT_EQ(library_bytes(), before);
    // A refused import must leave no temporary library file behind.
    EXPECT_FALSE(fs::exists("FMStmp.fmc"));
}

TEST_F(PlansApiTest, ARouteStringIsImportedWithTheRunFoldersAirways) {
    // The airway file is copied into the run folder with the databases.
    ApiRequest req{"POST", "/api/plans/import", {{"route", "olm v23 btg"}, {"from", "KSEA"}, {"to", "KPDX"}}, ""};
    ApiResponse r = api_->handle(req);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json::parse(r.body)["name"], "KSEA*KPDX");
    auto plans = flightplan::read_library(library_bytes());
    ASSERT_EQ(plans.size(), 1u);
    std::vector<std::string> idents;
    for (const auto& e : plans[0].plan.entries) idents.push_back(e.ident);
    // V23 from OLM to BTG passes through ONALS, so the airway adds one point between them.
    EXPECT_EQ(idents, (std::vector<std::string>{"KSEA", "OLM", "ONALS", "BTG", "KPDX"}));

    const std::string before = library_bytes();
    ApiRequest bad{"POST", "/api/plans/import", {{"route", "KSEA OLM V23 NOWHERE KPDX"}}, ""};
    r = api_->handle(bad);
    EXPECT_EQ(r.status, 400);
    // Words count from one: KSEA is 1, OLM 2, V23 3.
    EXPECT_EQ(json::parse(r.body)["error"], "route: word 3 (V23): the airway does not hold NOWHERE, the point after it");
    EXPECT_EQ(library_bytes(), before);
}
