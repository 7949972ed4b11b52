// The cockpit and its web server against the built gauge modules and small
// fixture databases: database look-ups, commands from other threads reaching
// the gauges, the change signal, the logs, and the HTTP API's answers.
#include "panelhost/server/cockpit.h"
#include "panelhost/server/http_server.h"

#include "tests/server/test_support.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace panelhost::server;
using namespace server_test;
using namespace std::chrono_literals;

namespace {

// One cockpit on the fixture databases, paused so nothing changes unless a
// test does it. Only one host may hold a module at a time: the cockpits of
// these tests run one after the other.
class CockpitTest : public ::testing::Test {
protected:
    void SetUp() override {
        run_dir_ = fs::temp_directory_path() / ("cockpit-test-" + std::to_string(::getpid()));
        fs::remove_all(run_dir_);
        cockpit_ = std::make_unique<Cockpit>(fixture_cockpit(run_dir_.string()));
        cockpit_->start();
    }
    void TearDown() override {
        cockpit_.reset();
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(run_dir_);
    }

    json now() const { return cockpit_->state(0, 0ms, 0, 0); }
    std::string line(const std::string& name) const { return cockpit_->screen()["lines"][name]; }
    void type(const std::string& keys) {
        for (char c : keys) ASSERT_EQ(cockpit_->press(c == ' ' ? "SP" : std::string(1, c))["ok"], true);
    }
    // The full CDU's ROUTE page with both airports entered.
    void enter_airports(const std::string& departure, const std::string& destination) {
        cockpit_->press("TOGGLE");
        cockpit_->press("RTE");
        type(departure);
        cockpit_->press("1L");
        type(destination);
        cockpit_->press("1R");
    }
    // The identifiers of the route the map draws.
    std::vector<std::string> planned() const {
        const json route = now()["route"];
        std::vector<std::string> idents;
        for (const json& w : route["planned"]) idents.push_back(w["ident"]);
        return idents;
    }

    fs::path run_dir_;
    std::unique_ptr<Cockpit> cockpit_;
};

TEST_F(CockpitTest, StartsParkedAtTheDepartureWithTheStripShown) {
    json s = now();
    EXPECT_NEAR(s["aircraft"]["lat"].get<double>(), deg(47, 26.850), 1e-4);
    EXPECT_NEAR(s["aircraft"]["lon"].get<double>(), -deg(122, 18.775), 1e-4);
    EXPECT_EQ(s["aircraft"]["on_ground"], true);
    EXPECT_EQ(s["screen"]["mode"], "mini");
    EXPECT_EQ(s["route"]["departure"]["ident"], "KSEA");
    EXPECT_EQ(s["route"]["destination"]["ident"], "KPDX");
    ASSERT_EQ(s["gauges"].size(), 2u);
    EXPECT_EQ(s["gauges"][0]["name"], "HOV.FMC");
    EXPECT_EQ(s["gauges"][0]["width"], 397);
    EXPECT_EQ(s["gauges"][0]["height"], 382);
    EXPECT_EQ(s["gauges"][1]["name"], "Pelorin2");
    // The databases were copied into the run folder, where the gauge looks.
    for (const char* f : {"navdata.fmc", "airdata.fmc", "siddata.fmc", "stardata.fmc"})
        EXPECT_TRUE(fs::exists(run_dir_ / f)) << f;
}

TEST_F(CockpitTest, KeysAndClicksReachTheGaugeAndShowAtOnce) {
    // The strip's toggle, clicked at a gauge pixel inside its area.
    json r = cockpit_->click(0, 20, 330);
    EXPECT_EQ(r["area"], 0);
    EXPECT_EQ(r["key"], "TOGGLE");
    EXPECT_EQ(cockpit_->screen()["mode"], "full");

    ASSERT_EQ(cockpit_->press("RTE")["result"], 1);
    type("KSEA");
    // The scratchpad shows the typed text in the answer's version already.
    EXPECT_EQ(line("scratch").substr(0, 4), "KSEA");
    r = cockpit_->click(0, 88 + 5, 51 + 5);   // 1L
    EXPECT_EQ(r["key"], "1L");
    EXPECT_EQ(r["result"], 1);
    type("KPDX");
    EXPECT_EQ(cockpit_->press("1R")["result"], 1);
    EXPECT_EQ(line("d1"), "KSEA                   KPDX");

    // A click outside every area, and one on the engine display (no areas).
    EXPECT_EQ(cockpit_->click(0, 1, 1)["area"], -1);
    EXPECT_EQ(cockpit_->click(1, 50, 50)["area"], -1);
}

TEST_F(CockpitTest, TheRouteIsLearnedFromTheScreen) {
    cockpit_->press("TOGGLE");
    cockpit_->press("RTE");
    type("KSEA");
    cockpit_->press("1L");
    type("YSSY");
    cockpit_->press("1R");
    json route = now()["route"];
    EXPECT_EQ(route["destination"]["ident"], "YSSY");   // as entered, not as configured
    EXPECT_LT(route["destination"]["lat"].get<double>(), 0.0);

    type("KPDX");
    cockpit_->press("1R");
    cockpit_->press("LEGS");
    type("OLM");
    ASSERT_EQ(cockpit_->press("2L")["result"], 1);
    type("N47.27 W122.18");                              // a typed position: no known place
    ASSERT_EQ(cockpit_->press("3L")["result"], 1);
    type("BTG");
    ASSERT_EQ(cockpit_->press("4L")["result"], 1);
    route = now()["route"];
    EXPECT_EQ(route["destination"]["ident"], "KPDX");
    std::vector<std::string> idents;
    for (const json& w : route["planned"]) idents.push_back(w["ident"]);
    EXPECT_EQ(idents, (std::vector<std::string>{"KSEA", "OLM", "N47W122", "BTG", "KPDX"}));
    EXPECT_NEAR(route["planned"][1]["lat"].get<double>(), deg(46, 58.291), COORD_TOLERANCE_DEG);
    // The typed position stands where it was typed, minutes and all.
    EXPECT_NEAR(route["planned"][2]["lat"].get<double>(), deg(47, 27), COORD_TOLERANCE_DEG);
    EXPECT_NEAR(route["planned"][2]["lon"].get<double>(), -deg(122, 18), COORD_TOLERANCE_DEG);
    EXPECT_NEAR(route["planned"][3]["lon"].get<double>(), -deg(122, 35.456), COORD_TOLERANCE_DEG);

    // Placed in the air, the aircraft starts at KSEA heading for KPDX (south).
    cockpit_->control({{"action", "airborne"}});
    double heading = now()["aircraft"]["heading_deg"];
    EXPECT_GT(heading, 170.0);
    EXPECT_LT(heading, 200.0);
}

// A plan recalled from the library, or the route removed, changes the whole
// route without its LEGS pages being shown: the map knows at once.
TEST_F(CockpitTest, ARecalledOrRemovedRouteShowsWithoutItsPages) {
    const std::vector<std::string> stored{"KSEA", "OLM", "N47W122", "KPDX"};
    enter_airports("KSEA", "KPDX");
    cockpit_->press("LEGS");
    type("OLM");
    cockpit_->press("2L");
    type("N47.27 W122.18");
    cockpit_->press("3L");
    ASSERT_EQ(planned(), stored);
    // FLIGHT PLANS (ROUTE 6L): STORE, then REMOVE - FROM CURRENT.
    cockpit_->press("RTE");
    cockpit_->press("6L");
    cockpit_->press("2L");
    cockpit_->press("6L");
    cockpit_->press("5L");
    EXPECT_EQ(planned(), std::vector<std::string>{});

    // RECALL, and plan 0 picked with 1L: the gauge shows the ROUTE page.
    cockpit_->press("6L");
    cockpit_->press("3L");
    ASSERT_EQ(line("title"), "FLIGHT PLANS - RECALL - 1/5");
    cockpit_->press("1L");
    ASSERT_EQ(line("title").find("ROUTE") != std::string::npos, true);
    json route = now()["route"];
    EXPECT_EQ(planned(), stored);
    EXPECT_EQ(route["destination"]["ident"], "KPDX");
    // Positions as the plan holds them: the typed one to the minute.
    EXPECT_NEAR(route["planned"][1]["lat"].get<double>(), deg(46, 58.291), 1e-5);
    EXPECT_NEAR(route["planned"][2]["lat"].get<double>(), deg(47, 27), 1e-5);
    EXPECT_NEAR(route["planned"][2]["lon"].get<double>(), -deg(122, 18), 1e-5);

    // A pick on an empty line recalls nothing: the gauge leaves the route empty.
    cockpit_->press("6L");
    cockpit_->press("3L");
    cockpit_->press("6R");
    EXPECT_EQ(planned(), std::vector<std::string>{});
}

// A SID or STAR picked on its page shows on the map before the LEGS pages
// are shown, and as they then show it.
TEST_F(CockpitTest, APickedProcedureShowsAsTheGaugeInsertsIt) {
    enter_airports("KSEA", "KPDX");
    // The fixture's SUMMA1: OLM, DUP (the record near KSEA), and NOWHERE,
    // which no database holds and the gauge leaves out.
    cockpit_->press("4L");
    ASSERT_EQ(line("title"), "   DEPARTURE SIDs - 1/8");
    ASSERT_EQ(cockpit_->press("1L")["result"], 1);
    EXPECT_EQ(planned(), (std::vector<std::string>{"KSEA", "SD|OLM", "SD|DUP", "KPDX"}));
    // BTG2 into KPDX: DUP there is the record near KPDX.
    cockpit_->press("4R");
    ASSERT_EQ(cockpit_->press("1R")["result"], 1);
    const std::vector<std::string> whole{"KSEA", "SD|OLM", "SD|DUP", "SR|DUP", "SR|BTG", "KPDX"};
    EXPECT_EQ(planned(), whole);
    json r = now()["route"];
    EXPECT_NEAR(r["planned"][2]["lat"].get<double>(), 47.0, 1e-9);
    EXPECT_NEAR(r["planned"][3]["lat"].get<double>(), deg(45, 30), 1e-9);
    EXPECT_NEAR(r["planned"][4]["lon"].get<double>(), -deg(122, 35.456), 1e-9);
    // The LEGS page shows the same route.
    cockpit_->press("LEGS");
    EXPECT_EQ(planned(), whole);
    r = now()["route"];
    EXPECT_NEAR(r["planned"][3]["lat"].get<double>(), deg(45, 30), 1e-9);
}

TEST_F(CockpitTest, BadCommandsAreRefusedWithAReason) {
    const json refused[] = {
        cockpit_->click(2, 10, 10),
        cockpit_->click(-1, 10, 10),
        cockpit_->press("Q1"),
        cockpit_->press(""),
        cockpit_->control({{"action", "fly"}}),
        cockpit_->control({{"action", "acceleration"}, {"value", 0}}),
        cockpit_->control({{"action", "acceleration"}, {"value", 65}}),
        cockpit_->control({{"action", "acceleration"}, {"value", 2.5}}),
        cockpit_->control({{"action", "acceleration"}}),
        cockpit_->control(json::object()),
    };
    for (const json& r : refused) {
        EXPECT_EQ(r["ok"], false) << r.dump();
        EXPECT_TRUE(r.contains("error")) << r.dump();
    }
    EXPECT_EQ(now()["sim"]["acceleration"], 1);
}

TEST_F(CockpitTest, AVersionIsPublishedOnlyWhenSomethingChanged) {
    uint64_t v = cockpit_->version();
    // Paused: frames run, but nothing they show changes.
    auto t0 = std::chrono::steady_clock::now();
    json s = cockpit_->state(v, 300ms, 0, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 250ms);
    EXPECT_EQ(s["version"], v);

    // A waiting reader is answered as soon as a command changed something.
    std::thread presser([&] {
        std::this_thread::sleep_for(50ms);
        cockpit_->press("A");
    });
    t0 = std::chrono::steady_clock::now();
    s = cockpit_->state(v, 5000ms, 0, 0);
    presser.join();
    EXPECT_GT(s["version"].get<uint64_t>(), v);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2000ms);

    // A reader that saw versions of an earlier run of the server does not wait.
    t0 = std::chrono::steady_clock::now();
    s = cockpit_->state(s["version"].get<uint64_t>() + 1000, 5000ms, 0, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2000ms);
}

TEST_F(CockpitTest, ControlsPlaceAndRunTheAircraft) {
    ASSERT_EQ(cockpit_->control({{"action", "acceleration"}, {"value", 64}})["ok"], true);
    ASSERT_EQ(cockpit_->control({{"action", "airborne"}})["ok"], true);
    json s = now();
    EXPECT_EQ(s["aircraft"]["on_ground"], false);
    EXPECT_GE(s["aircraft"]["alt_ft"].get<double>(), 2900.0);
    EXPECT_EQ(s["sim"]["acceleration"], 64);
    uint64_t flight = s["track_epoch"];

    ASSERT_EQ(cockpit_->control({{"action", "resume"}})["ok"], true);
    std::this_thread::sleep_for(500ms);   // about 30 simulated seconds
    ASSERT_EQ(cockpit_->control({{"action", "pause"}})["ok"], true);
    json later = now();
    EXPECT_EQ(later["sim"]["paused"], true);
    EXPECT_LT(later["aircraft"]["lat"].get<double>(), s["aircraft"]["lat"].get<double>());  // heading south for KPDX
    EXPECT_GT(later["track_total"].get<size_t>(), 0u);
    // Track points are fetched from an index on.
    size_t total = later["track_total"];
    EXPECT_EQ(cockpit_->state(0, 0ms, 0, total - 1)["track"].size(), 1u);

    // On the ground again: a new track.
    ASSERT_EQ(cockpit_->control({{"action", "ground"}})["ok"], true);
    s = now();
    EXPECT_EQ(s["aircraft"]["on_ground"], true);
    EXPECT_EQ(s["track_epoch"], flight + 1);
    EXPECT_EQ(s["track_total"], 0);
}

TEST_F(CockpitTest, KeyEventsAreLoggedAndRepeatsCounted) {
    cockpit_->press("TOGGLE");
    cockpit_->press("TOGGLE");
    json s = now();
    ASSERT_GE(s["events"].size(), 1u);
    const json& e = s["events"][0];
    EXPECT_EQ(e["id"], 0x10174);
    EXPECT_EQ(e["name"], "PANEL TOGGLE");
    EXPECT_EQ(e["value"], 0);
    EXPECT_EQ(e["gauge"], "HOV.FMC");
    EXPECT_EQ(e["count"], 2);              // the same event twice is one entry
    EXPECT_EQ(s["events_total"], 1);

    // A reset reloads the gauges and starts the log over.
    uint64_t epoch = s["events_epoch"];
    ASSERT_EQ(cockpit_->control({{"action", "reset"}})["ok"], true);
    s = now();
    EXPECT_EQ(s["events_total"], 0);
    EXPECT_EQ(s["events_epoch"], epoch + 1);
    EXPECT_EQ(s["screen"]["mode"], "mini");
}

TEST(CockpitReset, AFailedResetLeavesACockpitThatRefusesUntilAResetWorks) {
    // Modules from a folder of our own, so one can go missing.
    fs::path base = fs::temp_directory_path() / ("cockpit-reset-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "gauges");
    for (const char* m : {"Corvane.so", "Pelorin2.so"})
        fs::copy_file(fs::path(SERVER_TEST_GAUGE_DIR) / m, base / "gauges" / m);
    const CockpitConfig config = fixture_cockpit((base / "run").string(), (base / "gauges").string());
    {
        Cockpit cockpit(config);
        cockpit.start();
        fs::rename(base / "gauges" / "Pelorin2.so", base / "Pelorin2.so");
        EXPECT_EQ(cockpit.control({{"action", "reset"}})["ok"], false);
        json r = cockpit.press("A");
        EXPECT_EQ(r["ok"], false);
        EXPECT_NE(r.value("error", "").find("not loaded"), std::string::npos);
        std::this_thread::sleep_for(100ms);   // ticks pass without a host
        fs::rename(base / "Pelorin2.so", base / "gauges" / "Pelorin2.so");
        EXPECT_EQ(cockpit.control({{"action", "reset"}})["ok"], true);
        EXPECT_EQ(cockpit.press("A")["ok"], true);
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(base);
}

TEST(CockpitDatabases, SidsAndStarsMayBeMissingWaypointsAndAirportsMayNot) {
    // Databases as the importer writes them without procedure data: no SIDs
    // or STARs. A run folder holding an earlier run's loses those.
    fs::path base = fs::temp_directory_path() / ("cockpit-databases-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "data");
    fs::create_directories(base / "run");
    for (const char* f : {"navdata.fmc", "airdata.fmc"})
        fs::copy_file(fs::path(FIXTURES) / "navdata" / f, base / "data" / f);
    for (const char* f : {"siddata.fmc", "stardata.fmc"})
        fs::copy_file(fs::path(FIXTURES) / "navdata" / f, base / "run" / f);
    CockpitConfig config = fixture_cockpit((base / "run").string());
    config.data_dir = (base / "data").string();
    {
        Cockpit cockpit(config);
        cockpit.start();
        EXPECT_EQ(cockpit.state(0, 0ms, 0, 0)["route"]["departure"]["ident"], "KSEA");
        for (const char* f : {"siddata.fmc", "stardata.fmc"}) EXPECT_FALSE(fs::exists(base / "run" / f)) << f;
    }
    fs::remove(base / "data" / "airdata.fmc");
    Cockpit without_airports(config);
    try {
        without_airports.start();
        ADD_FAILURE() << "started without airports";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing database"), std::string::npos) << e.what();
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(base);
}

TEST_F(CockpitTest, ServesTheGaugeBitmapsAsPng) {
    auto png = cockpit_->bitmap_png(0, 4096);
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 24u);
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Width and height of the CDU face in the IHDR chunk, big-endian.
    auto be32 = [&](size_t at) {
        return (uint8_t((*png)[at]) << 24) | (uint8_t((*png)[at + 1]) << 16) | (uint8_t((*png)[at + 2]) << 8) |
               uint8_t((*png)[at + 3]);
    };
    EXPECT_EQ(be32(16), 397u);
    EXPECT_EQ(be32(20), 382u);
    EXPECT_FALSE(cockpit_->bitmap_png(0, 1));
    EXPECT_FALSE(cockpit_->bitmap_png(5, 4096));
}

TEST_F(CockpitTest, HttpApiAnswersAndRefuses) {
    ServeOptions options;
    options.port = 0;
    HttpServer server(*cockpit_, options);
    int port = server.bind();
    std::thread serving([&] { server.serve(); });
    // A second server on the same port is refused, not let in beside the first.
    options.port = port;
    HttpServer second(*cockpit_, options);
    EXPECT_THROW(second.bind(), std::runtime_error);
    httplib::Client client("127.0.0.1", port);

    struct Case {
        const char* method;
        const char* path;
        const char* body;
        int status;
        const char* content_type;
    };
    const Case cases[] = {
        {"GET", "/", "", 200, "text/html; charset=utf-8"},
        {"GET", "/cockpit.js", "", 200, "text/javascript; charset=utf-8"},
        {"GET", "/nothing.js", "", 404, nullptr},
        {"GET", "/bitmaps/0/4096.png", "", 200, "image/png"},
        {"GET", "/bitmaps/0/77.png", "", 404, nullptr},
        {"GET", "/api/screen", "", 200, "application/json"},
        {"GET", "/api/state?after=abc", "", 400, "application/json"},
        {"GET", "/api/state?track_from=-1", "", 400, "application/json"},
        {"POST", "/api/key", R"({"key":"A"})", 200, "application/json"},
        {"POST", "/api/key", R"({"key":"AA"})", 400, "application/json"},
        {"POST", "/api/key", R"({"key":5})", 400, "application/json"},
        {"POST", "/api/key", "not json", 400, "application/json"},
        {"POST", "/api/key", "[1,2]", 400, "application/json"},
        {"POST", "/api/click", R"({"gauge":0,"x":20,"y":330})", 200, "application/json"},
        {"POST", "/api/click", R"({"gauge":0,"x":"20","y":330})", 400, "application/json"},
        {"POST", "/api/control", R"({"action":"acceleration","value":8})", 200, "application/json"},
        {"POST", "/api/control", R"({"action":"warp"})", 400, "application/json"},
        // Found by fuzzing: an action that is not a text answered 500.
        {"POST", "/api/control", R"({"action":64})", 400, "application/json"},
        {"POST", "/api/control", R"({"action":"acceleration","value":"8"})", 400, "application/json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body);
        auto res = std::string(c.method) == "GET" ? client.Get(c.path)
                                                  : client.Post(c.path, c.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        if (c.content_type) {
            EXPECT_EQ(res->get_header_value("Content-Type"), c.content_type);
        }
        if (c.status == 400) {
            json body = json::parse(res->body, nullptr, false);
            EXPECT_EQ(body.value("ok", true), false);
        }
    }
    // The host renderer's frame of the CDU, where the program has a renderer.
    if (Cockpit::has_renderer()) {
        auto frame = client.Get("/gauges/0/frame.png");
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->status, 200);
        EXPECT_EQ(frame->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(client.Get("/gauges/7/frame.png")->status, 404);
    }

    // The answers acted: 'A' typed, the CDU shown, acceleration 8.
    json s = json::parse(client.Get("/api/state")->body);
    EXPECT_EQ(s["screen"]["lines"]["scratch"].get<std::string>().substr(0, 1), "A");
    EXPECT_EQ(s["screen"]["mode"], "full");
    EXPECT_EQ(s["sim"]["acceleration"], 8);

    server.stop();
    serving.join();
}

// Every waiting long-poll holds one of the server's workers. However many
// pages wait on a paused cockpit (nothing new to send), other requests still
// find a worker: the long-polls beyond the bound come back after a second
// with the version they had, and a screen is answered while the others wait.
TEST_F(CockpitTest, ACrowdOfLongPollsLeavesWorkersForOtherRequests) {
    constexpr int PAGES = 40;   // more than half the server's workers
    ServeOptions options;
    options.port = 0;
    HttpServer server(*cockpit_, options);
    const int port = server.bind();
    std::thread serving([&] { server.serve(); });
    const uint64_t version = cockpit_->version();
    // cpp-httplib's client reads every response's status line with a
    // function-local static regex, built by the first response read and
    // guarded inside the library, which ThreadSanitizer does not see: read
    // one here, before the pages' threads start, so that the thread stage
    // sees the regex built before any of them uses it.
    {
        httplib::Client first("127.0.0.1", port);
        auto r = first.Get("/api/screen");
        EXPECT_TRUE(r && r->status == 200);   // (the server must still be stopped below)
    }

    std::mutex m;
    std::condition_variable came;
    std::vector<uint64_t> versions_back;
    std::vector<std::thread> pages;
    for (int i = 0; i < PAGES; ++i)
        pages.emplace_back([&] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(60s);
            auto r = c.Get(("/api/state?after=" + std::to_string(version) + "&wait=20000").c_str());
            std::lock_guard lock(m);
            versions_back.push_back(r && r->status == 200 ? json::parse(r->body)["version"].get<uint64_t>() : 0);
            came.notify_all();
        });
    // (No assertion may end the test before the pages are let go of below.)
    {
        std::unique_lock lock(m);
        came.wait_for(lock, 10s, [&] { return !versions_back.empty(); });
        EXPECT_FALSE(versions_back.empty()) << "no long-poll came back before its wait";
    }
    httplib::Client client("127.0.0.1", port);
    auto screen = client.Get("/api/screen");
    EXPECT_TRUE(screen && screen->status == 200);
    {
        std::lock_guard lock(m);
        EXPECT_LT(versions_back.size(), static_cast<size_t>(PAGES)) << "answered only once every long-poll was";
        for (uint64_t v : versions_back) EXPECT_EQ(v, version) << "came back with news, not for the crowd";
    }

    // The cockpit lets go of the long-polls still waiting, then the server stops.
    cockpit_->stop();
    for (auto& p : pages) p.join();
    server.stop();
    serving.join();
}

} // namespace

TEST_F(CockpitTest, RoutesAnswerWithoutASocket) {
    CockpitApi api(*cockpit_);
    struct Case {
        const char* method;
        const char* path;
        const char* body;
        int status;
    };
    const Case cases[] = {
        {"POST", "/api/key", R"({"key":"B"})", 200},
        {"GET", "/api/key", "", 405},        // a known path, the wrong method
        {"GET", "/api/nothing", "", 404},
        {"GET", "/../etc/passwd", "", 404},
        {"POST", "/api/control", "{", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        EXPECT_EQ(api.handle({c.method, c.path, {}, c.body}).status, c.status);
    }

    // The map's area query: refused with a reason, or the points around KSEA.
    struct NavCase {
        std::multimap<std::string, std::string> params;
        int status;
    };
    const NavCase nav_cases[] = {
        {{{"bbox", "46,-124,48,-121"}}, 200},
        {{{"bbox", "46,-124,48,-121"}, {"kinds", "airport,vor"}}, 200},
        {{}, 400},
        {{{"bbox", "46,-124,48"}}, 400},
        {{{"bbox", "-80,-124,48,-121"}}, 400},
        {{{"bbox", "46,-124,48,-121"}, {"kinds", "vor,moon"}}, 400},
    };
    for (const NavCase& c : nav_cases) {
        ApiResponse r = api.handle({"GET", "/api/navaids", c.params, ""});
        EXPECT_EQ(r.status, c.status) << r.body;
        json body = json::parse(r.body);
        EXPECT_EQ(body["ok"], c.status == 200);
        if (c.status != 200) {
            EXPECT_FALSE(body.value("error", "").empty());
        }
    }
    json around = json::parse(api.handle({"GET", "/api/navaids", {{"bbox", "46,-124,48,-121"}}, ""}).body);
    std::set<std::string> found;
    for (const json& p : around["points"]) found.insert(p[0].get<std::string>() + " " + p[1].get<std::string>());
    EXPECT_EQ(found, (std::set<std::string>{"airport KSEA", "vor OLM", "fix DUP"}));
    ApiResponse screen = api.handle({"GET", "/api/screen", {}, ""});
    EXPECT_EQ(screen.content_type, "application/json");
    EXPECT_EQ(json::parse(screen.body)["lines"]["scratch"].get<std::string>().substr(0, 1), "B");
}

// The cockpit driven by ticks from outside (as the browser's Worker drives
// it): commands run at once on the caller's thread, each new version is
// announced through the publish callback, and a tick that changes nothing
// publishes nothing.
TEST(CockpitTicks, ADrivenCockpitRunsCommandsAtOnceAndAnnouncesVersions) {
    fs::path run = fs::temp_directory_path() / ("cockpit-ticks-" + std::to_string(::getpid()));
    fs::remove_all(run);
    CockpitConfig config = fixture_cockpit(run.string());
    auto ticks = std::make_shared<ExternalTicks>();
    config.executor = ticks;
    std::vector<uint64_t> announced;
    config.on_publish = [&](uint64_t v) { announced.push_back(v); };
    {
        Cockpit cockpit(config);
        cockpit.start();
        ASSERT_FALSE(announced.empty());
        EXPECT_EQ(announced.back(), cockpit.version());

        // Paused and idle: ticks run the gauges' frames, and publish nothing.
        const uint64_t idle = cockpit.version();
        for (int i = 0; i < 40; ++i) ticks->tick(0.05);
        EXPECT_EQ(cockpit.version(), idle);
        EXPECT_EQ(announced.back(), idle);

        // A key is run and shown before press() returns, and announced once.
        const size_t before = announced.size();
        json r = cockpit.press("TOGGLE");
        EXPECT_EQ(r["ok"], true);
        EXPECT_EQ(cockpit.screen()["mode"], "full");
        EXPECT_EQ(announced.size(), before + 1);
        EXPECT_EQ(announced.back(), r["version"].get<uint64_t>());

        // Running: every tick moves the simulated aircraft on.
        cockpit.control({{"action", "airborne"}});
        cockpit.control({{"action", "resume"}});
        double lat = cockpit.state(0, 0ms, 0, 0)["aircraft"]["lat"];
        for (int i = 0; i < 20; ++i) ticks->tick(0.05);
        EXPECT_NE(cockpit.state(0, 0ms, 0, 0)["aircraft"]["lat"].get<double>(), lat);
        // A long-poll that must not wait answers at once with what there is.
        json s = cockpit.state(cockpit.version(), 0ms, 0, 0);
        EXPECT_EQ(s["version"], cockpit.version());
    }
    // Stopped: commands are refused, ticks do nothing.
    ticks->tick(0.05);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(run);
}

TEST_F(CockpitTest, ThePilotsDatabasesReplaceTheSamplesAndGoBack) {
    CockpitApi api(*cockpit_);
    auto databases = [&] { return json::parse(api.handle({"GET", "/api/databases", {}, ""}).body)["databases"]; };
    json listed = databases();
    ASSERT_EQ(listed.size(), 5u);   // the gauge's four and the airway file
    EXPECT_EQ(listed[0]["name"], "navdata.fmc");
    EXPECT_EQ(listed[0]["records"], 5);
    for (const json& d : listed) EXPECT_EQ(d["sample"], true) << d.dump();

    const uint64_t generation = now()["nav_generation"];
    const std::string world = "NEWFX FIX N 47 10.000 W 122 10.000\nOLM VOR_OLYMPIA N 46 58.291 W 122 54.108\n";
    ApiResponse r = api.handle({"POST", "/api/databases/navdata.fmc", {}, world});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json::parse(r.body)["records"], 2);
    EXPECT_EQ(databases()[0]["sample"], false);
    // The map's index is built anew: the page asks for its points again.
    EXPECT_GT(now()["nav_generation"].get<uint64_t>(), generation);
    json around = json::parse(api.handle({"GET", "/api/navaids", {{"bbox", "46,-124,48,-121"}}, ""}).body);
    std::set<std::string> found;
    for (const json& p : around["points"]) found.insert(p[1].get<std::string>());
    EXPECT_TRUE(found.count("NEWFX"));
    EXPECT_FALSE(found.count("DUP"));
    // The gauge finds the new point too.
    enter_airports("KSEA", "KPDX");
    cockpit_->press("LEGS");
    type("NEWFX");
    EXPECT_EQ(cockpit_->press("2L")["result"], 1);

    // A file that is no such database is refused, and nothing changes.
    struct Bad {
        const char* path;
        std::string body;
        const char* reason_part;
    };
    const Bad bad[] = {
        {"/api/databases/navdata.fmc", "\x89PNG\r\n\x1a\n", "navdata.fmc: "},
        {"/api/databases/airdata.fmc", world.substr(0, 10), "no airport record"},
        {"/api/databases/stardata.fmc", "KPDX A B C\n", "not a procedure record"},
        {"/api/databases/plans.fmc", world, "not one of the gauge's databases"},
        {"/api/databases/airways.txt", world, "no airway segment"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.path);
        ApiResponse refused = api.handle({"POST", b.path, {}, b.body});
        EXPECT_EQ(refused.status, 400);
        EXPECT_NE(json::parse(refused.body)["error"].get<std::string>().find(b.reason_part), std::string::npos)
            << refused.body;
    }
    EXPECT_EQ(fs::file_size(run_dir_ / "navdata.fmc"), world.size());
    EXPECT_FALSE(fs::exists(run_dir_ / "navdata.fmc.new"));

    // The samples back.
    ASSERT_EQ(api.handle({"POST", "/api/databases/samples", {}, ""}).status, 200);
    for (const json& d : databases()) EXPECT_EQ(d["sample"], true) << d.dump();
}
