// The cockpit's soak: hours of use in minutes. Starts `panelhost serve` on a
// free port with the sample databases and, for the time given, lets a crowd
// of clients use it as pages and pilots would:
//
//   the pilot      flies KSEA-KPDX and back at 64x, over and over: reset,
//                  the route typed on the CDU and executed, the aircraft put
//                  on the ground and then in the air at the departure, flown
//                  until the gauge sends END OF ROUTE
//   20 pages       each holds a long-poll of /api/state open, as the page
//                  does (after=VERSION, the logs from where it left them)
//   a keyer        a CDU key every 100 ms (pages, and a letter then CLR),
//                  never in the middle of the pilot's typing
//   a map          the map's points around the aircraft, and both gauges'
//                  frames from the host's renderer
//   a planner      imports route strings, lists the library, downloads the
//                  newest plan in each format in turn and imports that file
//                  again, and checks the library lists exactly the plans
//                  imported; near the 60 plans the gauge lists, it starts
//                  the library over
//
// Every few seconds it samples the server's resident memory, threads and
// open files (/proc) and what the session journal holds (GET /api/session),
// and ends with one line:
//
//   soak: M minutes, memory A -> B MiB, threads C -> D, worst answer E ms, failures F
//
// A and C are the first sample after the first minute (the start-up and the
// first flights fill caches and pools), B and D the last. The worst answer is
// over every request but the long-polls, which wait for news by design (one
// that answers later than its wait and a grace counts as never come). F counts
// answers with a 5xx status, answers that never came (or came late), and
// library reads that failed (a listing that is not the plans imported, a
// download refused, the library file read back at the end not whole).
//
// Exit status 0 when the run held: no failure, and memory (less the session
// journal, which keeps the session whole up to its bound), threads and open
// files flat after the first minute (the lowest of the last quarter of the
// samples no higher than the highest of the first quarter, with a little room
// for memory). 1 otherwise; 2 on a bad command line.
//
//   cockpit_soak [--minutes N] [--journal-entries N] [--panelhost FILE --gauges DIR]
//
// (default 10 minutes, this build's panelhost; another build's, such as the
// ThreadSanitizer build's, to look for races under this load).
//
// The machine may be busy with other work: the figures are what this run
// saw, and the worst answer in particular depends on it.
#include "command_line/command_line.h"
#include "flightplan/flightplan.h"
#include "tests/server/serve_process.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int LONG_POLLS = 20;
constexpr auto KEY_INTERVAL = 100ms;
constexpr auto MAP_INTERVAL = 250ms;
constexpr auto PLAN_INTERVAL = 500ms;
constexpr auto SAMPLE_INTERVAL = 5s;
constexpr auto WARM_UP = 60s;
// The server's longest long-poll wait (MAX_STATE_WAIT_MS), and how much later
// than that a long-poll may answer before it counts as never come.
constexpr auto LONG_POLL_WAIT = 25s;
constexpr auto LONG_POLL_GRACE = 5s;
// Any other request not answered within this never came.
constexpr auto ANSWER_TIMEOUT = 30s;
// A flight not ended by then (real time) is cut short and the next begun.
constexpr auto FLIGHT_LIMIT = 5min;
// The library is started over once it holds this many plans (the gauge lists
// 60; each round of the planner adds two).
constexpr size_t LIBRARY_RESTART_AT = 56;
// Room for memory between the first and last quarter of the samples: the
// allocator's pools move by a few pages with the load of the moment.
constexpr double MEMORY_ROOM_MIB = 4.0;
constexpr double MEMORY_ROOM_FRACTION = 0.03;
// Open files move with the clients' connections of the moment.
constexpr int FILES_ROOM = 8;
constexpr uint32_t END_OF_ROUTE_EVENT = 0x10106;

// ---------------------------------------------------------------------------
// The server process.

struct Sample {
    double seconds = 0;   // since the start
    double rss_mib = 0;
    double journal_mib = 0;   // of it, what the session journal says it holds
    int threads = 0;
    int files = 0;
};

std::optional<Sample> sample_of(pid_t pid, double seconds) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status) return std::nullopt;
    Sample s;
    s.seconds = seconds;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) s.rss_mib = std::stod(line.substr(6)) / 1024.0;   // kB
        if (line.rfind("Threads:", 0) == 0) s.threads = std::stoi(line.substr(8));
    }
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        ++s.files;
    return s;
}

// ---------------------------------------------------------------------------
// What the clients saw.

class Tally {
public:
    std::atomic<bool> stopping{false};
    std::atomic<long> requests{0}, long_polls{0}, keys{0}, map_requests{0}, plan_requests{0};
    std::atomic<long> server_errors{0}, never_came{0}, library_failures{0}, refusals{0};
    std::atomic<long> flights{0}, flights_cut_short{0};
    // Where the pilot's last look saw the aircraft (for the map's boxes).
    std::atomic<double> lat_deg{47.45}, lon_deg{-122.31};

    void answered(double ms, const std::string& what) {
        std::lock_guard lock(mutex_);
        if (ms > worst_ms_) {
            worst_ms_ = ms;
            worst_what_ = what;
        }
    }
    void key_time(double ms) {
        std::lock_guard lock(mutex_);
        key_ms_.push_back(ms);
    }
    void failure(const std::string& what) {
        std::lock_guard lock(mutex_);
        if (failures_shown_++ < 20) std::cout << "  failure: " << what << std::endl;
    }
    double worst_ms() const {
        std::lock_guard lock(mutex_);
        return worst_ms_;
    }
    std::string worst_what() const {
        std::lock_guard lock(mutex_);
        return worst_what_;
    }
    std::pair<double, double> key_median_worst() const {
        std::lock_guard lock(mutex_);
        if (key_ms_.empty()) return {0, 0};
        std::vector<double> v = key_ms_;
        std::sort(v.begin(), v.end());
        return {v[v.size() / 2], v.back()};
    }
    long failures() const { return server_errors + never_came + library_failures; }

private:
    mutable std::mutex mutex_;
    double worst_ms_ = 0;
    std::string worst_what_;
    std::vector<double> key_ms_;
    int failures_shown_ = 0;
};

struct Answer {
    bool came = false;
    int status = 0;
    std::string body;
    double ms = 0;
    bool ok() const { return came && status == 200; }
};

// One client: a connection of its own, kept alive as a browser keeps it.
class Client {
public:
    Client(int port, Tally& tally, std::chrono::seconds timeout) : http_("127.0.0.1", port), tally_(tally) {
        http_.set_keep_alive(true);
        http_.set_connection_timeout(10s);
        http_.set_read_timeout(timeout);
        http_.set_write_timeout(timeout);
    }

    // A request; its time counts towards the worst answer unless it is a
    // long-poll.
    Answer ask(const std::string& method, const std::string& path, const std::string& body = "",
               bool long_poll = false) {
        auto t0 = Clock::now();
        httplib::Result r = method == "POST" ? http_.Post(path.c_str(), body, "application/json")
                                             : http_.Get(path.c_str());
        Answer a;
        a.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (r) {
            a.came = true;
            a.status = r->status;
            a.body = std::move(r->body);
        }
        // Once the run ends the server is going: what comes is used (an
        // import answered still counts in the library), nothing is counted.
        if (tally_.stopping) return a;
        ++tally_.requests;
        if (!r) {
            ++tally_.never_came;
            tally_.failure(method + " " + path + ": no answer (" + httplib::to_string(r.error()) + ")");
            return a;
        }
        if (a.status >= 500) {
            ++tally_.server_errors;
            tally_.failure(method + " " + path + ": " + std::to_string(a.status) + " " + a.body.substr(0, 200));
        }
        if (long_poll) {
            if (a.ms > std::chrono::duration<double, std::milli>(LONG_POLL_WAIT + LONG_POLL_GRACE).count()) {
                ++tally_.never_came;
                tally_.failure("long-poll answered after " + std::to_string(a.ms / 1000) + " s");
            }
        } else {
            tally_.answered(a.ms, method + " " + path.substr(0, path.find('?')));
        }
        return a;
    }

    // A command of the pilot or the keyer; false (and counted) when refused.
    bool command(const std::string& path, const json& body, json* answer = nullptr) {
        Answer a = ask("POST", path, body.dump());
        if (!a.came || tally_.stopping) return false;
        json r = json::parse(a.body, nullptr, false);
        if (answer) *answer = r;
        if (a.status == 200 && r.is_object() && r.value("ok", false)) return true;
        ++tally_.refusals;
        tally_.failure("refused: " + path + " " + body.dump() + ": " + a.body.substr(0, 200));
        return false;
    }

private:
    httplib::Client http_;
    Tally& tally_;
};

// The session journal keeps every key, frame run and file change for as long
// as a session lasts, up to its bound, by design (a saved session replays the
// whole of it): its growth is measured apart (GET /api/session, asked like any
// other request, so a 5xx or no answer counts as a failure), so that the
// memory left is the server's own and must stay flat.
double journal_mib(Client& c) {
    const Answer a = c.ask("GET", "/api/session");
    const json figures = json::parse(a.body, nullptr, false);
    if (!a.ok() || !figures.is_object()) return 0;
    return (figures.value("entry_bytes", 0.0) + figures.value("file_bytes", 0.0)) / (1024.0 * 1024.0);
}

// Sleeps up to `d`, less when the run is stopping.
void pause_for(const Tally& tally, std::chrono::milliseconds d) {
    for (auto until = Clock::now() + d; !tally.stopping && Clock::now() < until;)
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(d, 50ms));
}

// ---------------------------------------------------------------------------
// The clients.

// The CDU has one pilot at a time: the keyer never presses between two of
// the pilot's keys.
std::mutex cdu;

void pilot(int port, Tally& tally) {
    Client c(port, tally, std::chrono::duration_cast<std::chrono::seconds>(ANSWER_TIMEOUT));
    const char* legs[][2] = {{"KSEA", "KPDX"}, {"KPDX", "KSEA"}};
    for (long n = 0; !tally.stopping; ++n) {
        const char* departure = legs[n % 2][0];
        const char* destination = legs[n % 2][1];
        // A reset reloads the gauges: the CDU comes back as the strip, with
        // no route.
        if (!c.command("/api/control", {{"action", "reset"}})) {
            pause_for(tally, 1000ms);
            continue;
        }
        bool typed = true;
        {
            std::lock_guard lock(cdu);
            std::vector<std::string> keys = {"TOGGLE", "RTE"};
            for (const char* p = departure; *p; ++p) keys.emplace_back(1, *p);
            keys.push_back("1L");
            for (const char* p = destination; *p; ++p) keys.emplace_back(1, *p);
            keys.push_back("1R");
            keys.push_back("EXEC");
            for (const auto& k : keys) {
                // EXEC is refused for a route the gauge does not hold whole.
                json r;
                if (!c.command("/api/key", {{"key", k}}, &r) || (k == "EXEC" && r.value("result", 0) != 1)) {
                    if (!tally.stopping) tally.failure(std::string("the CDU did not take ") + k + " for " + departure);
                    typed = false;
                    break;
                }
            }
        }
        if (!typed) {
            pause_for(tally, 1000ms);
            continue;
        }
        if (!c.command("/api/control", {{"action", "ground"}}) || !c.command("/api/control", {{"action", "airborne"}}) ||
            !c.command("/api/control", {{"action", "acceleration"}, {"value", 64}})) {
            pause_for(tally, 1000ms);
            continue;
        }
        // Flown until the gauge says the route is flown.
        size_t events_from = 0;
        bool ended = false;
        for (auto until = Clock::now() + FLIGHT_LIMIT; !tally.stopping && !ended && Clock::now() < until;) {
            pause_for(tally, 1000ms);
            Answer a = c.ask("GET", "/api/state?wait=0&track_from=999999999&events_from=" + std::to_string(events_from));
            if (!a.ok()) continue;
            json s = json::parse(a.body, nullptr, false);
            if (!s.is_object()) continue;
            tally.lat_deg = s["aircraft"].value("lat", tally.lat_deg.load());
            tally.lon_deg = s["aircraft"].value("lon", tally.lon_deg.load());
            for (const json& e : s["events"])
                if (e.value("id", 0u) == END_OF_ROUTE_EVENT) ended = true;
            events_from = s.value("events_total", events_from);
        }
        if (ended)
            ++tally.flights;
        else if (!tally.stopping)
            ++tally.flights_cut_short;
    }
}

// A page's long-poll, as cockpit.js holds it.
void page(int port, Tally& tally) {
    Client c(port, tally, std::chrono::duration_cast<std::chrono::seconds>(LONG_POLL_WAIT + 2 * LONG_POLL_GRACE));
    uint64_t version = 0, events_epoch = 0, track_epoch = 0;
    size_t events_from = 0, track_from = 0;
    while (!tally.stopping) {
        Answer a = c.ask("GET",
                         "/api/state?after=" + std::to_string(version) + "&events_from=" + std::to_string(events_from) +
                             "&track_from=" + std::to_string(track_from),
                         "", true);
        ++tally.long_polls;
        if (!a.ok()) {
            pause_for(tally, 1000ms);
            continue;
        }
        json s = json::parse(a.body, nullptr, false);
        if (!s.is_object()) continue;
        version = s.value("version", version);
        // A log started over is read again from its start.
        if (s.value("events_epoch", events_epoch) != events_epoch) events_from = 0;
        if (s.value("track_epoch", track_epoch) != track_epoch) track_from = 0;
        events_epoch = s.value("events_epoch", events_epoch);
        track_epoch = s.value("track_epoch", track_epoch);
        events_from = s.value("events_total", events_from);
        track_from = s.value("track_total", track_from);
    }
}

// Keys that page through the CDU or type and take back a letter: nothing the
// pilot's route depends on (EXEC would release it, TOGGLE fold the CDU).
void keyer(int port, Tally& tally) {
    Client c(port, tally, std::chrono::duration_cast<std::chrono::seconds>(ANSWER_TIMEOUT));
    const std::vector<std::vector<const char*>> strokes = {{"PROG"}, {"LEGS"}, {"NEXT"}, {"PREV"},
                                                           {"RTE"},  {"A", "CLR"}, {"POS"}, {"BRT"}};
    auto next = Clock::now();
    for (size_t n = 0; !tally.stopping; ++n) {
        // A letter and its CLR go together: the scratchpad is empty again
        // before the pilot may type.
        std::unique_lock lock(cdu);
        const auto& stroke = strokes[n % strokes.size()];
        for (size_t i = 0; i < stroke.size(); ++i) {
            if (i > 0) std::this_thread::sleep_until(next);
            Answer a = c.ask("POST", "/api/key", json{{"key", stroke[i]}}.dump());
            next = std::max(next + KEY_INTERVAL, Clock::now());
            ++tally.keys;
            if (a.came && !tally.stopping) {
                tally.key_time(a.ms);
                if (a.status != 200) {
                    ++tally.refusals;
                    tally.failure(std::string("key ") + stroke[i] + " refused: " + a.body.substr(0, 200));
                }
            }
        }
        lock.unlock();
        std::this_thread::sleep_until(next);
    }
}

void map_and_frames(int port, Tally& tally) {
    Client c(port, tally, std::chrono::duration_cast<std::chrono::seconds>(ANSWER_TIMEOUT));
    auto box = [&](double half_lat, double half_lon) {
        char text[128];
        std::snprintf(text, sizeof text, "%.4f,%.4f,%.4f,%.4f", tally.lat_deg - half_lat, tally.lon_deg - half_lon,
                      tally.lat_deg + half_lat, tally.lon_deg + half_lon);
        return std::string(text);
    };
    for (size_t n = 0; !tally.stopping; ++n) {
        std::string path;
        switch (n % 4) {
        case 0: path = "/api/navaids?bbox=" + box(0.5, 0.7); break;
        case 1: path = "/gauges/0/frame.png"; break;
        case 2: path = "/api/navaids?bbox=" + box(2.0, 3.0) + "&kinds=airport,vor,ndb"; break;
        default: path = "/gauges/1/frame.png"; break;
        }
        Answer a = c.ask("GET", path);
        ++tally.map_requests;
        bool png = path.find(".png") != std::string::npos;
        if (a.came && !tally.stopping &&
            (a.status != 200 || (png ? a.body.compare(0, 4, "\x89PNG") != 0 : a.body.find("\"ok\":true") == std::string::npos))) {
            ++tally.refusals;
            tally.failure("map: " + path + ": " + std::to_string(a.status));
        }
        pause_for(tally, MAP_INTERVAL);
    }
}

// The library as listed: its plans' names sorted, or nothing when the
// listing failed or a plan cannot be recalled.
std::optional<std::vector<std::string>> listed(Client& c, Tally& tally) {
    Answer a = c.ask("GET", "/api/plans");
    ++tally.plan_requests;
    if (!a.ok()) return std::nullopt;
    json r = json::parse(a.body, nullptr, false);
    if (!r.is_object() || !r.contains("plans")) return std::nullopt;
    std::vector<std::string> names;
    for (const json& p : r["plans"]) {
        if (p.value("entries", 0) == 0) return std::nullopt;
        names.push_back(p.value("name", ""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The imports and downloads of the flight-plans card, checked against what
// was imported (`expected`, sorted names; it is the planner's record of the
// library, read back at the end).
void planner(int port, Tally& tally, const fs::path& library, std::vector<std::string>& expected) {
    Client c(port, tally, std::chrono::duration_cast<std::chrono::seconds>(ANSWER_TIMEOUT));
    const std::vector<std::string> routes = {"KSEA SEA V23 BTG KPDX", "KPDX BTG V23 SEA KSEA", "KSEA OLM KPDX",
                                             "KBFI SEA KOLM",         "KPDX KSEA"};
    const auto& formats = flightplan::formats();
    auto library_failure = [&](const std::string& what) {
        if (tally.stopping) return;
        ++tally.library_failures;
        tally.failure("library: " + what);
    };
    auto check_listing = [&](const char* after) {
        auto names = listed(c, tally);
        if (tally.stopping) return;
        if (!names)
            library_failure(std::string("listing failed after ") + after);
        else if (*names != expected)
            library_failure(std::string("lists ") + std::to_string(names->size()) + " plans after " + after +
                            ", " + std::to_string(expected.size()) + " imported");
    };
    auto imported = [&](const Answer& a) -> std::optional<std::string> {
        ++tally.plan_requests;
        if (!a.ok()) return std::nullopt;
        json r = json::parse(a.body, nullptr, false);
        if (!r.is_object() || !r.value("ok", false)) return std::nullopt;
        return r.value("name", "");
    };

    for (size_t n = 0; !tally.stopping; ++n) {
        if (expected.size() >= LIBRARY_RESTART_AT) {
            // Started over as the gauge would rewrite it: in one step. Nothing
            // else imports or stores meanwhile (the pilot never stores).
            flightplan::replace_library(library, "");
            expected.clear();
            check_listing("starting over");
        }
        const std::string& route = routes[n % routes.size()];
        // An import answered counts in the library even as the run ends.
        auto name = imported(c.ask("POST", httplib::append_query_params("/api/plans/import", {{"route", route}})));
        if (!name) {
            library_failure("route " + route + " not imported");
            pause_for(tally, PLAN_INTERVAL);
            continue;
        }
        expected.insert(std::upper_bound(expected.begin(), expected.end(), *name), *name);
        check_listing("a route string");
        if (tally.stopping) break;

        // The newest plan of that name comes first among its namesakes.
        auto list = c.ask("GET", "/api/plans");
        ++tally.plan_requests;
        json plans = list.ok() ? json::parse(list.body, nullptr, false) : json();
        int index = -1;
        if (plans.is_object())
            for (const json& p : plans["plans"])
                if (p.value("name", "") == *name) {
                    index = p.value("index", -1);
                    break;
                }
        const auto& format = formats[n % formats.size()];
        Answer file = index < 0 ? Answer{} : c.ask("GET", "/api/plans/" + std::to_string(index) + "." + format.name);
        ++tally.plan_requests;
        if (tally.stopping) break;
        if (!file.ok() || file.body.empty()) {
            library_failure(std::string("plan ") + *name + " not downloaded as " + format.name);
            pause_for(tally, PLAN_INTERVAL);
            continue;
        }
        std::string extension = std::string(format.extensions).substr(0, std::string(format.extensions).find(' '));
        auto again = imported(c.ask("POST", "/api/plans/import?file=soak" + extension, file.body));
        if (!again) {
            library_failure(std::string("the ") + format.name + " download of " + *name + " not imported again");
        } else {
            expected.insert(std::upper_bound(expected.begin(), expected.end(), *again), *again);
            check_listing("a downloaded file");
        }
        pause_for(tally, PLAN_INTERVAL);
    }
}

// ---------------------------------------------------------------------------

std::string figures(const Sample& s) {
    char text[160];
    std::snprintf(text, sizeof text, "%5.1f min: memory %6.1f MiB (journal %5.1f), threads %3d, open files %3d",
                  s.seconds / 60, s.rss_mib, s.journal_mib, s.threads, s.files);
    return text;
}

// Grown: the lowest of the last quarter above the highest of the first
// (with `room`).
template <class F>
bool grew(const std::vector<Sample>& s, F value, double room) {
    size_t quarter = s.size() / 4;
    if (quarter == 0) return false;
    double first_max = value(s[0]), last_min = value(s.back());
    for (size_t i = 0; i < quarter; ++i) first_max = std::max(first_max, value(s[i]));
    for (size_t i = s.size() - quarter; i < s.size(); ++i) last_min = std::min(last_min, value(s[i]));
    return last_min > first_max + room;
}

struct SoakOptions {
    int minutes = 10;
    std::string panelhost = SOAK_PANELHOST;
    std::string gauges = SOAK_GAUGE_DIR;
    size_t journal_entries = 0;   // 0: the server's own bound
};

int soak(const SoakOptions& o) {
    const int minutes = o.minutes;
    const fs::path run_dir = fs::temp_directory_path() / ("cockpit-soak-" + std::to_string(::getpid()));
    const fs::path log = run_dir.string() + ".log";
    fs::remove_all(run_dir);
    std::vector<std::string> serve_words = {"--run-dir", run_dir.string(), "--gauges", o.gauges,
                                            "--data", SOAK_NAVDATA_DIR, "--route", "KSEA-KPDX"};
    if (o.journal_entries > 0) {
        serve_words.push_back("--journal-entries");
        serve_words.push_back(std::to_string(o.journal_entries));
    }
    serve_process::Server server = serve_process::start(o.panelhost, serve_words, log);
    std::cout << "soak: panelhost serve (pid " << server.pid << ") on port " << server.port << " for " << minutes
              << " minutes: the pilot flying KSEA-KPDX and back at 64x, " << LONG_POLLS
              << " long-polls, a key every 100 ms, the map and frames, plan imports and downloads" << std::endl;

    Tally tally;
    std::vector<std::string> expected;
    const fs::path library = run_dir / "FMSplans.fmc";
    std::vector<std::thread> workers, pages;
    workers.emplace_back(pilot, server.port, std::ref(tally));
    workers.emplace_back(keyer, server.port, std::ref(tally));
    workers.emplace_back(map_and_frames, server.port, std::ref(tally));
    workers.emplace_back(planner, server.port, std::ref(tally), library, std::ref(expected));
    for (int i = 0; i < LONG_POLLS; ++i) pages.emplace_back(page, server.port, std::ref(tally));

    const auto start = Clock::now();
    const auto end = start + std::chrono::minutes(minutes);
    const auto warm_up = std::min<Clock::duration>(WARM_UP, (end - start) / 2);
    const auto report_every = std::chrono::minutes(std::max(1, minutes / 10));
    auto next_report = start;
    std::vector<Sample> samples;   // after the warm-up
    std::optional<Sample> first_sample;
    bool server_died = false;
    int server_status = 0;
    Client sampler(server.port, tally, ANSWER_TIMEOUT);
    for (auto next = start; Clock::now() < end; next += SAMPLE_INTERVAL) {
        std::this_thread::sleep_until(std::min<Clock::time_point>(next, end));
        double t = std::chrono::duration<double>(Clock::now() - start).count();
        if (waitpid(server.pid, &server_status, WNOHANG) == server.pid) {
            server_died = true;
            break;
        }
        auto s = sample_of(server.pid, t);
        if (!s) continue;
        s->journal_mib = journal_mib(sampler);
        if (!first_sample) {
            first_sample = s;
            std::cout << "  first  " << figures(*s) << std::endl;
        }
        if (Clock::now() - start >= warm_up) samples.push_back(*s);
        if (Clock::now() >= next_report) {
            next_report += report_every;
            if (Clock::now() - start >= report_every)
                std::cout << "  " << figures(*s) << ", " << tally.flights << " flights, " << tally.requests
                          << " requests, worst answer " << std::lround(tally.worst_ms()) << " ms" << std::endl;
        }
    }

    // The clients finish what they asked, then the server is stopped as
    // Ctrl-C stops it (it lets go of the long-polls).
    tally.stopping = true;
    for (auto& w : workers) w.join();
    std::optional<Sample> last = samples.empty() ? std::nullopt : std::optional<Sample>(samples.back());
    bool stopped_cleanly = true;
    if (!server_died) {
        server_status = serve_process::stop(server);
        if (server_status == -1) std::cout << "  failure: panelhost serve did not stop within 30 s of SIGTERM" << std::endl;
        stopped_cleanly = server_status != -1 && WIFEXITED(server_status) && WEXITSTATUS(server_status) == 0;
    }
    for (auto& p : pages) p.join();
    if (server_died)
        std::cout << "  failure: panelhost serve ended during the run (see " << log.string() << ")" << std::endl;
    else if (!stopped_cleanly)
        std::cout << "  failure: panelhost serve did not end cleanly (wait status " << server_status << ")" << std::endl;

    // The library file as the gauge would read it: the plans imported, whole.
    try {
        auto stored = flightplan::read_library(flightplan::load_library(library));
        std::vector<std::string> names;
        bool whole = true;
        for (const auto& p : stored) {
            names.push_back(p.name);
            whole = whole && !p.plan.entries.empty();
        }
        std::sort(names.begin(), names.end());
        if (!whole || names != expected) {
            ++tally.library_failures;
            std::cout << "  failure: the library file holds " << names.size() << " plans"
                      << (whole ? "" : " (some cannot be recalled)") << ", " << expected.size() << " imported"
                      << std::endl;
        }
    } catch (const std::exception& e) {
        ++tally.library_failures;
        std::cout << "  failure: the library file: " << e.what() << std::endl;
    }

    auto [key_median, key_worst] = tally.key_median_worst();
    std::cout << "  " << tally.flights << " flights flown (" << tally.flights_cut_short << " cut short), "
              << tally.requests << " requests: " << tally.long_polls << " long-polls, " << tally.keys
              << " keys (answered in " << std::lround(key_median) << " ms median, " << std::lround(key_worst)
              << " ms worst), " << tally.map_requests << " map and frame requests, " << tally.plan_requests
              << " plan requests; " << tally.refusals << " refused" << std::endl;
    std::cout << "  worst answer: " << tally.worst_what() << std::endl;

    bool held = !server_died && stopped_cleanly && tally.failures() == 0;
    if (!last) {
        std::cout << "  (no sample after the first minute)" << std::endl;
        last = first_sample;
    } else {
        std::cout << "  last   " << figures(*last) << std::endl;
        auto rss = [](const Sample& s) { return s.rss_mib - s.journal_mib; };
        auto threads = [](const Sample& s) { return double(s.threads); };
        auto files = [](const Sample& s) { return double(s.files); };
        double room = MEMORY_ROOM_MIB + MEMORY_ROOM_FRACTION * samples.front().rss_mib;
        for (auto [what, growing] : {std::pair{"memory", grew(samples, rss, room)},
                                     std::pair{"threads", grew(samples, threads, 0)},
                                     std::pair{"open files", grew(samples, files, FILES_ROOM)}})
            if (growing) {
                std::cout << "  failure: " << what << " kept growing after the first minute" << std::endl;
                held = false;
            }
    }
    const Sample a = samples.empty() ? (first_sample ? *first_sample : Sample{}) : samples.front();
    const Sample b = last ? *last : Sample{};
    std::printf("  memory less the session journal %.1f -> %.1f MiB, the journal %.1f -> %.1f MiB\n",
                a.rss_mib - a.journal_mib, b.rss_mib - b.journal_mib, a.journal_mib, b.journal_mib);
    std::printf("soak: %d minutes, memory %.1f -> %.1f MiB, threads %d -> %d, worst answer %ld ms, failures %ld\n",
                minutes, a.rss_mib, b.rss_mib, a.threads, b.threads, std::lround(tally.worst_ms()), tally.failures());
    std::fflush(stdout);
    if (held) {
        fs::remove_all(run_dir);
        fs::remove(log);
    } else {
        std::cout << "(the run folder and the server's log are kept: " << run_dir.string() << ", "
                  << log.string() << ")" << std::endl;
    }
    return held ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    SoakOptions o;
    CLI::App app("The browser cockpit's soak: panelhost serve flown and asked for hours' worth in minutes",
                 "cockpit_soak");
    command_line::use_style(app);
    app.add_option("--minutes", o.minutes, "how long to run")->type_name("N")->check(CLI::Range(1, 24 * 60))
        ->capture_default_str();
    // Another build's server (a sanitizer build's, to look for races and
    // leaks under the soak's load).
    app.add_option("--panelhost", o.panelhost, "the panelhost program to serve")->type_name("FILE")
        ->capture_default_str();
    app.add_option("--gauges", o.gauges, "its gauge modules")->type_name("DIR")->capture_default_str();
    // The journal fills in about an hour of the soak at the server's bound;
    // a smaller one shows its start-overs, where memory must come back.
    app.add_option("--journal-entries", o.journal_entries, "the server's session journal bound (default its own)")
        ->type_name("N")
        ->check(CLI::Range(size_t{100}, size_t{10'000'000}));
    try {
        command_line::parse(app, std::vector<std::string>(argv + 1, argv + argc));
    } catch (const CLI::ParseError& e) {
        return command_line::report(app, e, "cockpit_soak", std::cout, std::cerr);
    }
    signal(SIGPIPE, SIG_IGN);
    try {
        return soak(o);
    } catch (const std::exception& e) {
        std::cerr << "cockpit_soak: " << e.what() << std::endl;
        return 1;
    }
}
