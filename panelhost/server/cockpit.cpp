// The cockpit: the host, the aircraft and the route reader on the simulation
// thread, the commands that reach them, and what they publish.
// See cockpit.h for the threads and the run folder.
#include "panelhost/server/cockpit.h"
#include "panelhost/server/flight_track.h"
#include "panelhost/server/nav_index.h"
#include "panelhost/server/png_writer.h"
#include "panelhost/server/route_reader.h"
#include "panelhost/server/session_journal.h"
#include "panelhost/server/session_replay.h"
#include "panelhost/server/sim_thread.h"
#include "panelhost/server/snapshot.h"

#include "fmc/route/plan_library.h"

#include "panelhost/core/module_loader.h"
#include "panelhost/core/panel_host.h"
#include "panelhost/scenario/scenario.h"

#ifdef PANELHOST_SERVER_WITH_RENDER
#include "panelhost/render/render.h"
#endif

#include <algorithm>
#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;
using nlohmann::json;

namespace panelhost::server {

namespace {

// One host frame covers at most this much simulated time: at high time
// acceleration a tick is cut into several frames, so the gauge's
// once-a-second sequencing still sees every second and a waypoint is not
// overflown between two looks.
constexpr double MAX_SECONDS_PER_FRAME = 0.5;
// A tick covers at most this much real time (a stalled machine does not make
// the aircraft jump).
constexpr double MAX_TICK_REAL_S = 0.25;

// Frames run at once after a command. Two: a line whose text changed in the
// frame before returns the same redraw key once more (the scratchpad's key
// goes to its even value on a change and back on the next call), and the
// host takes the new text only at the call after.
constexpr int FRAMES_AFTER_COMMAND = 2;

// Time acceleration choices.
constexpr int MIN_ACCELERATION = 1;
constexpr int MAX_ACCELERATION = 64;

json refusal(const std::string& error) { return {{"ok", false}, {"error", error}}; }

const char* const REPLAYING = "a session is replaying: stop the replay first";
// The folder of a replay, inside the run folder.
const char* const REPLAY_FOLDER = "replay";

// The files of the gauges' folder a session carries: the databases and the
// plan library.
std::vector<JournalFile> session_files(const fs::path& folder) {
    std::vector<JournalFile> files;
    std::vector<std::string> names;
    for (const auto& f : DATABASE_FILES) names.emplace_back(f.name);
    names.emplace_back(PLAN_LIBRARY_FILE);
    for (const std::string& name : names) {
        std::ifstream in(folder / name, std::ios::binary);
        JournalFile f{name, std::nullopt};
        if (in) {
            std::ostringstream bytes;
            bytes << in.rdbuf();
            f.bytes = bytes.str();
        }
        files.push_back(std::move(f));
    }
    return files;
}

} // namespace

struct Cockpit::Impl {
    explicit Impl(CockpitConfig c)
        : config(std::move(c)), run_folder(fs::absolute(config.run_dir)), sample_folder(fs::absolute(config.data_dir)),
          nav(run_folder),
          executor(config.executor ? config.executor : std::make_shared<SimulationThread>()),
          journal(SessionJournal::Limits{config.journal_entries}) {
        paused = config.start_paused;
    }

    CockpitConfig config;
    const fs::path run_folder, sample_folder;
    NavDatabase nav;                             // the run folder's databases, any thread
    std::shared_ptr<SimulationExecutor> executor;
    Publication publication;

    // --- owned by the simulation thread ---------------------------------
    // On a failed reset (a module file gone bad since the start) there is no
    // host: no frames run, nothing new is published, and every command but a
    // successful reset is refused.
    std::unique_ptr<Host> host;
    std::unique_ptr<CockpitAircraft> aircraft;
    std::unique_ptr<RouteReader> route = std::make_unique<RouteReader>(nav, run_folder);
    SessionJournal journal;
    bool journal_fresh = false;                  // no gauges loaded in the journal's session yet
    std::vector<std::string> script_gauges;      // modules loaded as the journal's script has them
    FlightTrack track;
    double carry_s = 0;                          // real time not yet run as a whole step
    // A replay drives the host instead of the pilot; the map and the route
    // then read its folder's databases.
    std::unique_ptr<SessionReplay> replay;
    std::shared_ptr<NavDatabase> replay_nav;     // any thread, under nav_mutex
    mutable std::mutex nav_mutex;
    double sim_time_s = 0;                       // simulated seconds since the start or reset
    bool paused = false;
    int acceleration = 1;
    uint64_t host_builds = 0;                    // hosts made so far (a reset makes a new one)
    // What the last snapshot was made from: a tick that changes none of it
    // publishes nothing, and builds nothing (an idle tick costs the gauges'
    // frame and a few comparisons). The gauges' part is built again only
    // when a gauge's changes() moved.
    struct Published {
        uint64_t host_build = 0;
        std::vector<uint64_t> gauge_changes;
        json gauges, screen;
        json aircraft, route;
        uint64_t nav_generation = 0;
        bool paused = false;
        int acceleration = 0;
        json replay;
        Publication::Marks logs;
    } published;
#ifdef PANELHOST_SERVER_WITH_RENDER
    std::unique_ptr<render::Renderer> renderer;  // made at first use
#endif

    // --- the gauges' bitmaps, for any thread -------------------------------
    // Read from the module files and encoded as PNG at the first request.
    mutable std::mutex bitmaps_mutex;
    std::vector<BitmapSource> bitmap_sources;    // by gauge index
    mutable std::map<std::pair<int, int>, std::optional<std::string>> pngs;  // (gauge, resource id)
    std::vector<GaugeInfo> gauge_infos;          // what a session to replay is checked against

    void build_host();
    void refresh_bitmap_sources();
    void begin_session();
    void record_build();
    void record_files();
    std::string final_expectations();
    void enter_replay(SessionScript script);
    void leave_replay();
    NavDatabase& map_nav() { return replay_nav ? *replay_nav : nav; }
    void frames(int count, double sim_seconds_each);
    void tick(double real_seconds);
    void place_departure();
    std::string cdu_text(const char* element) const;
    void publish();

    // Runs a command on the simulation thread, then the frames that show
    // it, and publishes; the result carries the version published and the
    // CDU's lines of that version.
    json command(std::function<json()> run, bool needs_host = true);
    // A key of the CDU the gauge accepted; the route reader learns whole-route
    // changes from it before the next page is read.
    void key_taken(const std::string& key, const ClickResult& r) {
        if (r.result && *r.result != 0) route->key_pressed(key);
    }
};

void Cockpit::Impl::build_host() {
    aircraft.reset();
    host.reset();
    {
        std::lock_guard lock(bitmaps_mutex);
        bitmap_sources.clear();
        pngs.clear();
    }
    ++host_builds;
    auto fresh = std::make_unique<Host>();
    fresh->set_bitmap_source_factory(platform::module_bitmaps);
    for (const auto& m : config.modules) fresh->load(resolve_module(m, config.gauge_dir, fs::current_path().string()));
    host = std::move(fresh);
    refresh_bitmap_sources();

    aircraft = config.aircraft ? config.aircraft(*host) : make_simulated_aircraft(*host);
    aircraft->set_rate(acceleration);
    auto index = nav.current();
    route->reset(index->airport(config.departure), index->airport(config.destination));
    place_departure();
    aircraft->park();
    sim_time_s = 0;
    carry_s = 0;
    publication.restart_logs();
    record_build();
}

// The bitmaps of the gauges loaded now, and what a session is checked against.
void Cockpit::Impl::refresh_bitmap_sources() {
    std::vector<BitmapSource> sources;
    std::vector<GaugeInfo> infos;
    for (const Gauge* g : host->gauges()) {
        sources.push_back(platform::module_bitmaps(g->path()));
        infos.push_back(gauge_info(*g));
    }
    std::lock_guard lock(bitmaps_mutex);
    bitmap_sources = std::move(sources);
    pngs.clear();
    if (!replay) gauge_infos = std::move(infos);
}

// A new session: the journal starts from the files in the gauges' folder,
// the track from nothing.
void Cockpit::Impl::begin_session() {
    journal.start(session_files(run_folder));
#ifdef __GLIBC__
    // The session dropped may have filled its journal (tens of MB of copies
    // and entries); glibc keeps freed memory in the arenas of the threads
    // that used it, spread among what stays, so the server's resident size
    // would keep the old session's high-water mark. Hand the free pages back.
    malloc_trim(0);
#endif
    journal_fresh = true;
    script_gauges.clear();
    track.restart();
}

// The gauges (re)loaded and the aircraft made afresh, as script lines: the
// unloads of what the script had loaded, the loads, the aircraft placed with
// its clock, fuel and rate. A reset of a full journal starts it over here:
// nothing after a reset depends on what came before it but the files.
void Cockpit::Impl::record_build() {
    if (replay) return;
    if (journal.full()) begin_session();
    for (auto it = script_gauges.rbegin(); it != script_gauges.rend(); ++it) journal.line("unload " + *it);
    script_gauges.clear();
    for (const Gauge* g : host->gauges()) {
        journal.line("load " + g->module_name());
        script_gauges.push_back(g->module_name());
        journal.gauge_is(g->gauge_name());
    }
    journal.line(aircraft->placement_script(true));
    if (journal_fresh && paused) journal.line("aircraft pause");
    journal_fresh = false;
}

// Files changed from outside the gauges (a plan imported, a database
// replaced): the journal takes those that differ from what it has.
void Cockpit::Impl::record_files() {
    if (replay || !journal.recording()) return;
    for (const JournalFile& f : session_files(run_folder)) journal.file(f.name, f.bytes);
}

// The aircraft starts at the departure, pointing at the destination.
void Cockpit::Impl::place_departure() {
    const auto& dep = route->departure();
    const auto& dest = route->destination();
    if (!dep) return;
    double heading = dest ? rough_course_deg(dep->lat_deg, dep->lon_deg, dest->lat_deg, dest->lon_deg) : 0.0;
    aircraft->set_departure(dep->lat_deg, dep->lon_deg, heading);
}

// Each frame moves the aircraft on by `sim_seconds_each` (its frame hook),
// then runs the gauges. The host's event list is emptied after every frame:
// the aircraft and the log have taken what they need, and the guidance sends
// events every frame (the list would otherwise grow without end).
void Cockpit::Impl::frames(int count, double sim_seconds_each) {
    aircraft->set_frame_seconds(sim_seconds_each);
    NavDatabase& shown_nav = map_nav();
    for (int i = 0; i < count; ++i) {
        host->frame();
        sim_time_s += sim_seconds_each;
        publication.log_events(host->events(), sim_time_s, aircraft->clock_text());
        host->clear_events();
        AircraftView a = aircraft->state();
        // The strip and the scratchpad, read once for the route and the track.
        const std::string strip = cdu_text("mini2"), scratch = cdu_text("scratch");
        route->read_strip(
            [&](const char* e) {
                return std::string(e) == "mini2" ? strip : std::string(e) == "scratch" ? scratch : cdu_text(e);
            },
            a.lat_deg, a.lon_deg);
        if (sim_seconds_each > 0) publication.add_track_point(sim_time_s, a.lat_deg, a.lon_deg, a.alt_ft);
        track.frame(a, strip, scratch, shown_nav);
    }
    if (!replay) journal.frames(count, sim_seconds_each);
}

// One tick: the real time since the last one, run as whole steps of the
// tick period (what is left over waits for the next tick); a step at an
// acceleration is the same frames each time, the step's simulated time in
// frames of at most MAX_SECONDS_PER_FRAME. While a session replays, the
// replay runs instead.
void Cockpit::Impl::tick(double real_seconds) {
    if (!host || !aircraft) return;   // a reset failed: wait for another
    if (replay) {
        SessionReplay::Cockpit place{*host,
                                     [this](int count, double each) { frames(count, each); },
                                     [this](const std::string& key, const ClickResult& r) { key_taken(key, r); },
                                     [this] {
                                         ++host_builds;
                                         refresh_bitmap_sources();
                                     },
                                     [this] { replay_nav->invalidate(); }};
        replay->advance(real_seconds, place);
    } else if (paused) {
        carry_s = 0;
        frames(1, 0);
    } else {
        const double step_s = 1.0 / std::max(1, config.frames_per_second);
        carry_s = std::min(carry_s + real_seconds, MAX_TICK_REAL_S);
        const int steps = static_cast<int>(std::floor(carry_s / step_s + 0.5));
        if (steps > 0) {
            carry_s -= steps * step_s;
            const double step_sim_s = step_s * acceleration;
            const int per_step = std::max(1, static_cast<int>(std::ceil(step_sim_s / MAX_SECONDS_PER_FRAME - 1e-9)));
            frames(steps * per_step, step_sim_s / per_step);
        }
    }
    publish();
}

std::string Cockpit::Impl::cdu_text(const char* element) const {
    Gauge* g = host ? host->find("HOV.FMC") : nullptr;
    if (!g) return {};
    auto index = g->element_index(element);
    return index ? g->element(*index).text : std::string();
}

void Cockpit::Impl::publish() {
    if (!host || !aircraft) return;
    if (route->read_page([this](const char* e) { return cdu_text(e); })) place_departure();
    Published& p = published;
    std::vector<uint64_t> changes;
    for (const Gauge* g : host->gauges()) changes.push_back(g->changes());
    bool gauges_changed = p.host_build != host_builds || changes != p.gauge_changes;
    json aircraft_part = aircraft_json(aircraft->state(), aircraft->clock_text());
    json route_part = route->route_json();
    uint64_t nav_generation = map_nav().generation();
    Publication::Marks logs = publication.marks();
    const bool shown_paused = replay ? replay->paused() : paused;
    const int shown_acceleration = replay ? replay->speed() : acceleration;
    json replay_part = replay ? replay->status() : json(nullptr);
    if (!gauges_changed && aircraft_part == p.aircraft && route_part == p.route &&
        nav_generation == p.nav_generation && shown_paused == p.paused && shown_acceleration == p.acceleration &&
        replay_part == p.replay && logs == p.logs)
        return;
    if (gauges_changed) {
        p.host_build = host_builds;
        p.gauge_changes = std::move(changes);
        p.gauges = panel_json(*host);
        p.screen = screen_json(host->find("HOV.FMC"));
    }
    p.aircraft = std::move(aircraft_part);
    p.route = std::move(route_part);
    p.nav_generation = nav_generation;
    p.paused = shown_paused;
    p.acceleration = shown_acceleration;
    p.replay = replay_part;
    p.logs = logs;
    json body{{"gauges", p.gauges},
              {"screen", p.screen},
              {"aircraft", p.aircraft},
              {"route", p.route},
              {"nav_generation", nav_generation},
              {"sim", {{"paused", shown_paused}, {"acceleration", shown_acceleration}}},
              {"replay", p.replay},
              {"renderer", Cockpit::has_renderer()}};
    uint64_t before = publication.version();
    uint64_t version = publication.publish(std::move(body));
    if (version != before && config.on_publish) config.on_publish(version);
}

json Cockpit::Impl::command(std::function<json()> run, bool needs_host) {
    auto result = executor->call<json>([this, needs_host, run = std::move(run)] {
        json r;
        try {
            r = needs_host && (!host || !aircraft) ? refusal("the gauges are not loaded (the last reset failed)")
                                                   : run();
        } catch (const std::exception& e) {
            r = refusal(e.what());
        }
        // A replay runs only the frames of its session.
        if (host && aircraft && !replay) frames(FRAMES_AFTER_COMMAND, 0);
        publish();
        // The CDU's lines come with the answer: the page shows a key's
        // effect from it without waiting for the snapshot.
        r["screen"] = publication.screen();
        r["version"] = r["screen"]["version"];
        return r;
    });
    return result ? *result : refusal("the cockpit is not running");
}

// What the page shows now, as the expectations that end a saved session:
// every named element of every gauge (the CDU's lines and whether the full
// unit shows, the engine display's readouts, dials and pictures), then the
// aircraft's position, altitude and heading to the figures the page shows
// (five decimals of a degree, whole feet, a tenth of a degree), with the
// tolerance of that rounding.
std::string Cockpit::Impl::final_expectations() {
    std::ostringstream o;
    o << "# What the page showed last: frame " << journal.frame_count() << ", clock " << aircraft->clock_text() << "\n";
    for (const Gauge* g : host->gauges()) {
        o << "gauge " << g->gauge_name() << "\n";
        for (const ElementView& v : g->elements()) {
            const std::string name = g->element_name(v.index);
            if (name.empty()) continue;
            if (name == "title" && g->gauge_name() == "HOV.FMC")
                o << "expect " << (v.hidden ? "hidden" : "visible") << " title\n";
            switch (v.kind) {
            case ElementKind::String:
                // A line break cannot stand in a script's quoted word.
                if (v.text.find_first_of("\r\n") == std::string::npos)
                    o << "expect text " << name << " " << in_quotes(v.text) << "\n";
                break;
            case ElementKind::Needle:
                o << "expect needle " << name << " " << exact_number_text(v.needle_value) << " 1e-6\n";
                break;
            case ElementKind::Icon:
                o << "expect icon " << name << " " << v.picture << "\n";
                break;
            default:
                break;
            }
        }
    }
    const AircraftView a = aircraft->state();
    const json shown = aircraft_json(a, aircraft->clock_text());
    o << "expect aircraft near " << exact_number_text(shown["lat"].get<double>()) << " "
      << exact_number_text(shown["lon"].get<double>()) << " 0.01\n";
    o << "expect aircraft altitude " << exact_number_text(shown["alt_ft"].get<double>()) << " 1\n";
    o << "expect aircraft heading " << exact_number_text(std::round(a.heading_mag_deg * 10) / 10) << " 0.1\n";
    return o.str();
}

// The replay takes the host over: the gauges of the session flown so far
// are killed, the replay's folder made anew and made the current one, and
// the host starts empty for the session's own lines.
void Cockpit::Impl::enter_replay(SessionScript script) {
    aircraft.reset();
    replay.reset();
    host.reset();
    journal.stop();
    const fs::path folder = run_folder / REPLAY_FOLDER;
    // Out of it first: the browser's file system will not remove the
    // current folder (a replay following a replay).
    fs::current_path(run_folder);
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    {
        std::lock_guard lock(nav_mutex);
        replay_nav = std::make_shared<NavDatabase>(folder);
    }
    route = std::make_unique<RouteReader>(*replay_nav, folder);
    ++host_builds;
    host = std::make_unique<Host>();
    host->set_bitmap_source_factory(platform::module_bitmaps);
    replay = std::make_unique<SessionReplay>(std::move(script), folder, config.gauge_dir, config.frames_per_second);
    aircraft = replay->aircraft();
    sim_time_s = 0;
    publication.restart_logs();
    track.restart();
    refresh_bitmap_sources();
}

// Back to a session of the cockpit's own, as at its start; the replay's
// folder goes.
void Cockpit::Impl::leave_replay() {
    aircraft.reset();
    replay.reset();
    host.reset();
    fs::current_path(run_folder);
    route = std::make_unique<RouteReader>(nav, run_folder);
    {
        std::lock_guard lock(nav_mutex);
        replay_nav.reset();
    }
    std::error_code ec;
    fs::remove_all(run_folder / REPLAY_FOLDER, ec);
    begin_session();
    build_host();
    frames(1, 0);
}

// ---------------------------------------------------------------------------

Cockpit::Cockpit(CockpitConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Cockpit::~Cockpit() { stop(); }

void copy_sample_databases(const fs::path& samples, const fs::path& run_folder) {
    std::error_code ec;
    for (const auto& [f, required] : DATABASE_FILES) {
        fs::path src = samples / f;
        if (!fs::exists(src)) {
            if (required) throw std::runtime_error("missing database " + src.string());
            fs::remove(run_folder / f, ec);   // not one of an earlier run's databases
            if (ec) throw std::runtime_error("cannot remove " + (run_folder / f).string() + ": " + ec.message());
            continue;
        }
        fs::copy_file(src, run_folder / f, fs::copy_options::overwrite_existing, ec);
        if (ec) throw std::runtime_error("cannot copy " + src.string() + ": " + ec.message());
    }
}

void Cockpit::start() {
    Impl& m = *impl_;
    std::error_code ec;
    fs::create_directories(m.run_folder, ec);
    if (ec) throw std::runtime_error("cannot create the run folder " + m.run_folder.string() + ": " + ec.message());
    copy_sample_databases(m.sample_folder, m.run_folder);
    // The gauge folder may be relative to where the program was started.
    m.config.gauge_dir = fs::absolute(m.config.gauge_dir).string();
    // The gauges open their files by bare name (see cockpit.h).
    fs::current_path(m.run_folder, ec);
    if (ec) throw std::runtime_error("cannot enter the run folder " + m.run_folder.string() + ": " + ec.message());

    m.executor->start(m.config.frames_per_second,
                   {[&m] {
                        m.begin_session();
                        m.build_host();
                        m.frames(1, 0);
                        m.publish();
                    },
                    [&m](double real_seconds) { m.tick(real_seconds); },
                    [&m] {
                        // Gauges are killed on the thread that ran them; the
                        // replay's aircraft leaves the host's frames first.
                        m.aircraft.reset();
                        m.replay.reset();
                        m.host.reset();
                    }});
}

void Cockpit::stop() {
    impl_->publication.stop();   // readers waiting for a new version answer now
    impl_->executor->stop();
}

json Cockpit::click(int gauge, int x, int y) {
    return impl_->command([this, gauge, x, y]() -> json {
        if (impl_->replay) return refusal(REPLAYING);
        auto gauges = impl_->host->gauges();
        if (gauge < 0 || gauge >= static_cast<int>(gauges.size())) return refusal("no such gauge");
        ClickResult r = gauges[gauge]->click(x, y);
        impl_->journal.gauge(gauges[gauge]->gauge_name());
        impl_->journal.line("click " + std::to_string(x) + " " + std::to_string(y));
        json out{{"ok", true}, {"area", r.area}};
        if (r.area >= 0 && r.area < static_cast<int>(gauges[gauge]->key_names().size())) {
            out["key"] = gauges[gauge]->key_names()[r.area];
            if (gauges[gauge] == impl_->host->find("HOV.FMC")) impl_->key_taken(out["key"], r);
        }
        if (r.result) out["result"] = *r.result;
        return out;
    });
}

json Cockpit::press(const std::string& key) {
    return impl_->command([this, key]() -> json {
        if (impl_->replay) return refusal(REPLAYING);
        Gauge* g = impl_->host->find("HOV.FMC");
        if (!g) return refusal("no flight management gauge");
        const auto& names = g->key_names();
        auto named = std::find(names.begin(), names.end(), key);
        if (named == names.end()) return refusal("no key " + key);
        ClickResult r = g->press(static_cast<int>(named - names.begin()));
        impl_->journal.gauge(g->gauge_name());
        impl_->journal.line("press " + key);
        impl_->key_taken(key, r);
        json out{{"ok", true}, {"area", r.area}, {"key", key}};
        if (r.result) out["result"] = *r.result;
        return out;
    });
}

json Cockpit::between_frames(std::function<json()> job) {
    return impl_->command(
        [this, job = std::move(job)] {
            json r = job();
            impl_->record_files();
            return r;
        },
        false);
}

json Cockpit::control(const json& request) {
    Impl& m = *impl_;
    const auto named = request.find("action");
    if (named != request.end() && !named->is_string()) return refusal("action is a text");
    const std::string action = named != request.end() ? named->get<std::string>() : "";
    if (action == "pause" || action == "resume") {
        bool p = action == "pause";
        return m.command([&m, p]() -> json {
            if (m.replay) {
                m.replay->set_paused(p);
                return {{"ok", true}};
            }
            if (m.paused != p) m.journal.line(p ? "aircraft pause" : "aircraft resume");
            m.paused = p;
            return {{"ok", true}};
        });
    }
    if (action == "acceleration") {
        if (!request.contains("value") || !request["value"].is_number_integer())
            return refusal("acceleration needs an integer value");
        int v = request["value"].get<int>();
        if (v < MIN_ACCELERATION || v > MAX_ACCELERATION) return refusal("acceleration is 1 to 64");
        return m.command([&m, v]() -> json {
            if (m.replay) {
                m.replay->set_speed(v);
                return {{"ok", true}};
            }
            m.aircraft->set_rate(v);
            if (m.acceleration != v) m.journal.line("aircraft rate " + std::to_string(v));
            m.acceleration = v;
            return {{"ok", true}};
        });
    }
    if (action == "airborne" || action == "ground") {
        bool air = action == "airborne";
        return m.command([&m, air]() -> json {
            if (m.replay) return refusal(REPLAYING);
            if (!m.route->departure()) return refusal("departure airport not found");
            if (air)
                m.aircraft->place_airborne();
            else
                m.aircraft->park();
            m.journal.line(m.aircraft->placement_script(false));
            // A new placement starts a new flight: the track starts over.
            m.publication.restart_track();
            return {{"ok", true}};
        });
    }
    if (action == "reset") {
        return m.command(
            [&m]() -> json {
                if (m.replay) return refusal(REPLAYING);
                m.build_host();
                return {{"ok", true}};
            },
            false);
    }
    return refusal("unknown action '" + action + "'");
}

CockpitFile Cockpit::session_script() {
    Impl& m = *impl_;
    // Read in the executor's place, between frames: nothing runs for it.
    auto file = m.executor->call<CockpitFile>([&m]() -> CockpitFile {
        CockpitFile f;
        if (m.replay) f.error = "a session is replaying: the session flown here ended with it";
        else if (!m.host || !m.aircraft) f.error = "the gauges are not loaded (the last reset failed)";
        else if (m.journal.full())
            f.error = "the session is longer than its journal keeps (" + std::to_string(m.config.journal_entries) +
                      " entries): Reset starts a new one";
        else if (m.aircraft->placement_script(true).empty())
            f.error = "this aircraft's flight model is outside the panel host: no script can fly it again";
        if (!f.error.empty()) return f;
        const std::string clock = m.aircraft->clock_text();
        std::string header =
            "A session of the Corvane cockpit, saved at " + clock + " simulated.\n"
            "`panelhost run FILE.scn` plays it frame for frame as the cockpit ran it, on the\n"
            "databases it carries; the expectations at the end are what the page showed.\n"
            "Frames: " + std::to_string(m.journal.frame_count()) + ", journal entries: " +
            std::to_string(m.journal.entry_count()) + ".";
        f.bytes = m.journal.script(header, m.final_expectations());
        std::string stamp = clock;
        stamp.erase(std::remove(stamp.begin(), stamp.end(), ':'), stamp.end());
        f.file_name = "corvane-session-" + stamp + ".scn";
        f.content_type = "text/plain; charset=utf-8";
        return f;
    });
    if (!file) return {"the cockpit is not running", {}, {}, {}};
    return *file;
}

CockpitFile Cockpit::track_file(bool kml) {
    Impl& m = *impl_;
    auto file = m.executor->call<CockpitFile>([&m, kml]() -> CockpitFile {
        CockpitFile f;
        const flightplan::FlownTrack t = m.track.track();
        f.bytes = kml ? flightplan::write_track_kml(t) : flightplan::write_track_gpx(t);
        std::string stamp = m.aircraft ? m.aircraft->clock_text() : "";
        stamp.erase(std::remove(stamp.begin(), stamp.end(), ':'), stamp.end());
        f.file_name = "corvane-track-" + stamp + (kml ? ".kml" : ".gpx");
        f.content_type = kml ? "application/vnd.google-earth.kml+xml" : "application/gpx+xml";
        return f;
    });
    if (!file) return {"the cockpit is not running", {}, {}, {}};
    return *file;
}

json Cockpit::replay(const std::string& file_name, const std::string& text) {
    Impl& m = *impl_;
    std::vector<GaugeInfo> gauges;
    {
        std::lock_guard lock(m.bitmaps_mutex);
        gauges = m.gauge_infos;
    }
    // Read and checked whole before anything changes.
    std::shared_ptr<SessionScript> script;
    try {
        script = std::make_shared<SessionScript>(read_session(file_name, text, gauges));
    } catch (const SessionError& e) {
        return refusal(e.what());
    }
    auto r = m.executor->call<json>([&m, script]() -> json {
        json out;
        try {
            const int steps = static_cast<int>(script->steps.size());
            m.enter_replay(std::move(*script));
            out = {{"ok", true}, {"steps", steps}};
        } catch (const std::exception& e) {
            out = refusal(std::string("the replay could not start: ") + e.what());
            // The gauges went with the session before: a new one starts.
            try {
                m.leave_replay();
            } catch (const std::exception&) {   // as after a failed reset: the next reset tries again
            }
        }
        m.publish();
        return out;
    });
    return r ? *r : refusal("the cockpit is not running");
}

json Cockpit::stop_replay() {
    Impl& m = *impl_;
    auto r = m.executor->call<json>([&m]() -> json {
        if (!m.replay) return refusal("no session is replaying");
        json out{{"ok", true}};
        try {
            m.leave_replay();
        } catch (const std::exception& e) {
            out = refusal(e.what());
        }
        m.publish();
        return out;
    });
    return r ? *r : refusal("the cockpit is not running");
}

json Cockpit::session_figures() {
    Impl& m = *impl_;
    auto r = m.executor->call<json>([&m]() -> json {
        return {{"entries", m.journal.entry_count()},   {"entry_bytes", m.journal.entry_bytes()},
                {"file_bytes", m.journal.file_bytes()}, {"frames", m.journal.frame_count()},
                {"sim_time_s", m.journal.sim_time_s()}, {"full", m.journal.full()},
                {"track_points_seen", m.track.points_seen()}, {"track_points_kept", m.track.points_kept()}};
    });
    return r ? *r : json::object();
}

json Cockpit::state(uint64_t after, std::chrono::milliseconds wait, size_t events_from, size_t track_from) const {
    return impl_->publication.state(after, wait, events_from, track_from);
}

json Cockpit::screen() const { return impl_->publication.screen(); }

uint64_t Cockpit::version() const { return impl_->publication.version(); }

const fs::path& Cockpit::run_folder() const { return impl_->run_folder; }

const fs::path& Cockpit::sample_folder() const { return impl_->sample_folder; }

std::shared_ptr<const NavIndex> Cockpit::nav_index() const {
    std::shared_ptr<NavDatabase> replaying;
    {
        std::lock_guard lock(impl_->nav_mutex);
        replaying = impl_->replay_nav;
    }
    return replaying ? replaying->current() : impl_->nav.current();
}

void Cockpit::databases_changed() { impl_->nav.invalidate(); }

std::optional<std::string> Cockpit::bitmap_png(int gauge, int resource_id) const {
    Impl& m = *impl_;
    std::lock_guard lock(m.bitmaps_mutex);
    if (gauge < 0 || gauge >= static_cast<int>(m.bitmap_sources.size())) return std::nullopt;
    auto [it, fresh] = m.pngs.try_emplace({gauge, resource_id});
    if (fresh) {
        if (auto img = m.bitmap_sources[gauge](resource_id))
            it->second = encode_png(img->width, img->height, img->rgba);
    }
    return it->second;
}

bool Cockpit::has_renderer() {
#ifdef PANELHOST_SERVER_WITH_RENDER
    return true;
#else
    return false;
#endif
}

std::optional<std::string> Cockpit::frame_png(int gauge) {
#ifdef PANELHOST_SERVER_WITH_RENDER
    // Rendered between frames on the simulation thread, which alone may look
    // at the gauges; no frame is run for it.
    Impl& m = *impl_;
    auto png = m.executor->call<std::optional<std::string>>([&m, gauge]() -> std::optional<std::string> {
        if (!m.host) return std::nullopt;
        auto gauges = m.host->gauges();
        if (gauge < 0 || gauge >= static_cast<int>(gauges.size())) return std::nullopt;
        if (!m.renderer) m.renderer = std::make_unique<render::Renderer>();
        render::Picture p = m.renderer->render(*gauges[gauge]);
        std::string bytes = encode_png(p.width, p.height, p.rgba);
        if (bytes.empty()) return std::nullopt;
        return bytes;
    });
    return png ? *png : std::nullopt;
#else
    (void)gauge;
    return std::nullopt;
#endif
}

} // namespace panelhost::server
