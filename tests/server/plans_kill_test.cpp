// The plan library through the cockpit's routes while the server is killed.
// `panelhost serve` runs as a child process (serve_process.h); a client
// stores plans with the gauge's STORE (the CDU's keys over /api/key) and
// imports route strings and route files (/api/plans/import), one request
// after the other, and the process is killed (SIGKILL) at a random moment.
// Whatever the moment, FMSplans.fmc is afterwards, byte for byte, the
// library before the request in flight or the library after it, never a
// part of one; and the next start serves it, every plan whole.
//
// The gauge's own STORE killed in a loop is tests/route/plan_library_test.cpp;
// this is the server's import path and the gauge's STORE inside the server.
//
// PLANS_KILL_ROUNDS=N runs N rounds instead of the default (a longer run
// for a look at the kill moments' spread: kills that left FMStmp.fmc
// behind, kills that landed after the write).
#include "flightplan/flightplan.h"
#include "tests/server/serve_process.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int DEFAULT_ROUNDS = 20;
// Plans in the library when a round starts, and the most a round adds: the
// gauge lists 60 and refuses more.
constexpr int INITIAL_PLANS = 24;
constexpr int MAX_REQUESTS_PER_ROUND = 30;

const std::string ROUTES[] = {"KSEA OLM KPDX", "KSEA OLM BTG KPDX", "KPDX BTG OLM KSEA", "KSEA KPDX"};

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int rounds() {
    const char* n = std::getenv("PLANS_KILL_ROUNDS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : DEFAULT_ROUNDS;
}

// One request of the client: what it sends, and the library it leaves when
// it writes (nothing for the keys that only move between pages).
struct Request {
    std::string what;      // for messages
    std::string path;      // POST
    std::string body;
    std::optional<std::string> library_after;
};

class PlansKilled : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("plans-kill-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        run_ = dir_ / "run";
        library_ = run_ / "FMSplans.fmc";
        db_ = flightplan::Databases::load(SERVER_TEST_NAVDATA);
    }
    void TearDown() override {
        serve_process::kill_now(server_);
        if (!HasFailure()) fs::remove_all(dir_);
    }

    void start() {
        server_ = serve_process::start(PANELHOST, {"--run-dir", run_.string(), "--gauges", SERVER_TEST_GAUGE_DIR,
                                                  "--data", SERVER_TEST_NAVDATA, "--paused"},
                                       dir_ / "serve.log");
    }
    std::string log_tail() const {
        std::string log = read_bytes(dir_ / "serve.log");
        return log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    }

    // KSEA to KPDX on the CDU's ROUTE page, for the gauge's STORE.
    void type_route(httplib::Client& c) {
        for (const char* k : {"TOGGLE", "RTE", "K", "S", "E", "A", "1L", "K", "P", "D", "X", "1R"}) {
            auto r = c.Post("/api/key", json{{"key", k}}.dump(), "application/json");
            ASSERT_TRUE(r && r->status == 200) << k;
        }
    }

    // The next request after `library`, picked by `rng`: a STORE from the
    // ROUTE page (6L FLIGHT PLANS, 2L STORE, CLR back), or an import of a
    // route string or of a route file in one of the formats.
    std::vector<Request> next_requests(const std::string& library, std::mt19937& rng) {
        const std::string& route = ROUTES[rng() % std::size(ROUTES)];
        switch (rng() % 3) {
        case 0: {
            auto key = [](const char* k) { return json{{"key", k}}.dump(); };
            return {{"6L", "/api/key", key("6L"), std::nullopt},
                    {"STORE", "/api/key", key("2L"), flightplan::store_into_library(library, gauge_plan_, "library")},
                    {"CLR", "/api/key", key("CLR"), std::nullopt}};
        }
        case 1: {
            flightplan::Plan plan = flightplan::read_route_string(route, {}, db_);
            return {{"route " + route, httplib::append_query_params("/api/plans/import", {{"route", route}}), "",
                     flightplan::store_into_library(library, plan, "library")}};
        }
        default: {
            const auto& formats = flightplan::formats();
            const auto& format = formats[rng() % formats.size()];
            std::string extensions = format.extensions;
            std::string name = "plan" + extensions.substr(0, extensions.find(' '));
            std::string body = flightplan::write_plan(flightplan::read_route_string(route, {}, db_), format.format, db_);
            flightplan::Plan plan = flightplan::read_plan(body, name, flightplan::detect_format(name, body), db_);
            return {{"file " + name + " of " + route, "/api/plans/import?file=" + name, body,
                     flightplan::store_into_library(library, plan, "library")}};
        }
        }
    }

    fs::path dir_, run_, library_;
    flightplan::Databases db_;
    flightplan::Plan gauge_plan_;   // the route on the CDU as the gauge stores it
    serve_process::Server server_;
};

TEST_F(PlansKilled, TheLibraryIsTheOldOrTheNewOneAndTheNextStartServesIt) {
    std::mt19937 rng(20261226);
    // A library of some size, so that a rewrite takes a while.
    std::string initial;
    for (int p = 0; p < INITIAL_PLANS; ++p)
        initial = flightplan::store_into_library(
            initial, flightplan::read_route_string(ROUTES[p % std::size(ROUTES)], {}, db_), "library");

    // The gauge's STORE of the route on the CDU, once, to learn the plan it
    // writes (which imports write byte for byte alike).
    fs::create_directories(run_);
    flightplan::replace_library(library_, "");
    start();
    {
        httplib::Client c("127.0.0.1", server_.port);
        type_route(c);
        for (const char* k : {"6L", "2L", "CLR"})
            ASSERT_TRUE(c.Post("/api/key", json{{"key", k}}.dump(), "application/json")) << k;
        auto stored = flightplan::read_library(flightplan::load_library(library_));
        ASSERT_EQ(stored.size(), 1u) << "the gauge's STORE through the page";
        gauge_plan_ = stored[0].plan;
        ASSERT_EQ(read_bytes(library_), flightplan::store_into_library("", gauge_plan_, "library"));
    }
    ASSERT_EQ(serve_process::stop(server_), 0) << log_tail();
    start();

    int landed_new = 0, temp_left = 0, requests_acknowledged = 0;
    const int n = rounds();
    for (int round = 0; round < n; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The server of the last round's next start serves this round: the
        // library starts over while it idles.
        flightplan::replace_library(library_, initial);
        httplib::Client c("127.0.0.1", server_.port);
        c.set_read_timeout(20s);
        type_route(c);
        if (HasFatalFailure()) return;

        // The client: one request after the other, each write's library
        // checked once answered. `committed` is the library after the last
        // answered request, `pending` the one the request in flight writes.
        std::mutex m;
        std::condition_variable answered;
        std::string committed = initial;
        std::optional<std::string> pending;
        int acknowledged = 0;
        bool client_done = false;
        double request_ms_sum = 0;
        std::string client_fault;
        std::mt19937 client_rng(rng());
        std::thread client([&] {
            for (int sent = 0; sent < MAX_REQUESTS_PER_ROUND;) {
                std::string library;
                {
                    std::lock_guard lock(m);
                    library = committed;
                }
                for (Request& r : next_requests(library, client_rng)) {
                    {
                        std::lock_guard lock(m);
                        pending = r.library_after;
                    }
                    auto t0 = Clock::now();
                    auto answer = c.Post(r.path, r.body, "application/json");
                    ++sent;
                    std::lock_guard lock(m);
                    if (!answer) {   // killed
                        client_done = true;
                        answered.notify_all();
                        return;
                    }
                    if (answer->status != 200 ||
                        (r.library_after && read_bytes(library_) != *r.library_after))
                        client_fault = r.what + ": answered " + std::to_string(answer->status) + " " + answer->body +
                                       (answer->status == 200 ? " but the library is not what it wrote" : "");
                    if (r.library_after) committed = *r.library_after;
                    pending.reset();
                    ++acknowledged;
                    request_ms_sum += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                    answered.notify_all();
                    if (!client_fault.empty()) {
                        client_done = true;
                        return;
                    }
                }
            }
            std::lock_guard lock(m);
            client_done = true;
            answered.notify_all();
        });

        // The kill: after a few answered requests, at a moment spread over
        // about two requests' time.
        const int after = static_cast<int>(rng() % 4);
        double request_ms = 0;
        {
            std::unique_lock lock(m);
            answered.wait(lock, [&] { return acknowledged >= after || client_done; });
            request_ms = acknowledged ? request_ms_sum / acknowledged : 5.0;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, static_cast<long>(2000 * request_ms))(rng)));
        int status = 0;
        bool died_first = waitpid(server_.pid, &status, WNOHANG) == server_.pid;
        if (died_first) server_.pid = -1;
        ASSERT_FALSE(died_first) << "panelhost serve ended by itself:\n" << log_tail();
        serve_process::kill_now(server_);
        client.join();
        ASSERT_EQ(client_fault, "");
        requests_acknowledged += acknowledged;

        const std::string after_kill = read_bytes(library_);
        if (fs::exists(run_ / "FMStmp.fmc")) ++temp_left;
        if (after_kill != committed) {
            ASSERT_TRUE(pending && after_kill == *pending)
                << "the library after the kill is neither the one before the request in flight nor the one after it ("
                << std::count(after_kill.begin(), after_kill.end(), '\n') << " lines)";
            ++landed_new;
        }

        // The next start serves that library, every plan whole.
        start();
        httplib::Client next("127.0.0.1", server_.port);
        auto listed = next.Get("/api/plans");
        ASSERT_TRUE(listed && listed->status == 200) << log_tail();
        json plans = json::parse(listed->body)["plans"];
        auto stored = flightplan::read_library(after_kill);
        ASSERT_EQ(plans.size(), stored.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(plans[i]["name"], stored[i].name) << i;
            EXPECT_GT(plans[i]["entries"].get<int>(), 0) << i;
        }
    }
    int status = serve_process::stop(server_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << log_tail();
    // Not requirements, only signs the kills landed in every phase.
    RecordProperty("rounds", n);
    RecordProperty("requests_answered", requests_acknowledged);
    RecordProperty("killed_after_the_write", landed_new);
    RecordProperty("killed_with_temp_left", temp_left);
    std::printf("plans killed: %d rounds, %d requests answered, %d kills after a write landed, %d left FMStmp.fmc\n", n,
                requests_acknowledged, landed_new, temp_left);
}

} // namespace
