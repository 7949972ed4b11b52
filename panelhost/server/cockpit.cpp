// The cockpit: the host, the aircraft and the route reader on the simulation
// thread, the commands that reach them, and what they publish.
// See cockpit.h for the threads and the run folder.
#include "panelhost/server/cockpit.h"
#include "panelhost/server/nav_index.h"
#include "panelhost/server/png_writer.h"
#include "panelhost/server/route_reader.h"
#include "panelhost/server/sim_thread.h"
#include "panelhost/server/snapshot.h"

#include "panelhost/core/module_loader.h"
#include "panelhost/core/panel_host.h"
#include "panelhost/scenario/scenario.h"

#ifdef PANELHOST_SERVER_WITH_RENDER
#include "panelhost/render/render.h"
#endif

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

namespace fs = std::filesystem;
using nlohmann::json;

namespace panelhost::server {

namespace {

// The databases the flight management gauge reads by bare name, and whether
// the cockpit needs them. Without SIDs and STARs the gauge only has none to
// offer (the importer writes them only from procedure data, which
// FlightGear's packages do not have). The host's airway file ("airways.txt",
// for route strings imported on the page) goes beside them when there is one.
constexpr struct {
    const char* name;
    bool required;
} DATABASE_FILES[] = {{"navdata.fmc", true}, {"airdata.fmc", true}, {"siddata.fmc", false}, {"stardata.fmc", false},
                      {"airways.txt", false}};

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

} // namespace

struct Cockpit::Impl {
    explicit Impl(CockpitConfig c) : config(std::move(c)), nav(fs::absolute(config.run_dir)) {
        paused = config.start_paused;
    }

    CockpitConfig config;
    NavDatabase nav;                             // the run folder's databases, any thread
    SimulationThread thread;
    Publication publication;

    // --- owned by the simulation thread ---------------------------------
    // On a failed reset (a module file gone bad since the start) there is no
    // host: no frames run, nothing new is published, and every command but a
    // successful reset is refused.
    std::unique_ptr<Host> host;
    std::unique_ptr<CockpitAircraft> aircraft;
    RouteReader route{nav, fs::absolute(config.run_dir)};
    double sim_time_s = 0;                       // simulated seconds since the start or reset
    bool paused = false;
    int acceleration = 1;
#ifdef PANELHOST_SERVER_WITH_RENDER
    std::unique_ptr<render::Renderer> renderer;  // made at first use
#endif

    // --- the gauges' bitmaps, for any thread -------------------------------
    // Read from the module files and encoded as PNG at the first request.
    mutable std::mutex bitmaps_mutex;
    std::vector<BitmapSource> bitmap_sources;    // by gauge index
    mutable std::map<std::pair<int, int>, std::optional<std::string>> pngs;  // (gauge, resource id)

    void build_host();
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
        if (r.result && *r.result != 0) route.key_pressed(key);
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
    auto fresh = std::make_unique<Host>();
    fresh->set_bitmap_source_factory(platform::module_bitmaps);
    std::vector<BitmapSource> sources;
    for (const auto& m : config.modules) {
        Gauge& g = fresh->load(resolve_module(m, config.gauge_dir, fs::current_path().string()));
        sources.push_back(platform::module_bitmaps(g.path()));
    }
    host = std::move(fresh);
    {
        std::lock_guard lock(bitmaps_mutex);
        bitmap_sources = std::move(sources);
    }

    aircraft = config.aircraft ? config.aircraft(*host) : make_simulated_aircraft(*host);
    aircraft->set_rate(acceleration);
    auto index = nav.current();
    route.reset(index->airport(config.departure), index->airport(config.destination));
    place_departure();
    aircraft->park();
    sim_time_s = 0;
    publication.restart_logs();
}

// The aircraft starts at the departure, pointing at the destination.
void Cockpit::Impl::place_departure() {
    const auto& dep = route.departure();
    const auto& dest = route.destination();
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
    for (int i = 0; i < count; ++i) {
        host->frame();
        sim_time_s += sim_seconds_each;
        publication.log_events(host->events(), sim_time_s, aircraft->clock_text());
        host->clear_events();
        AircraftView a = aircraft->state();
        route.read_strip([this](const char* e) { return cdu_text(e); }, a.lat_deg, a.lon_deg);
        if (sim_seconds_each > 0) publication.add_track_point(sim_time_s, a.lat_deg, a.lon_deg, a.alt_ft);
    }
}

// One tick: real time since the last one times the acceleration, cut into
// frames of at most MAX_SECONDS_PER_FRAME simulated seconds.
void Cockpit::Impl::tick(double real_seconds) {
    if (!host || !aircraft) return;   // a reset failed: wait for another
    if (paused) {
        frames(1, 0);
    } else {
        double sim_seconds = std::min(real_seconds, MAX_TICK_REAL_S) * acceleration;
        int count = std::max(1, static_cast<int>(std::ceil(sim_seconds / MAX_SECONDS_PER_FRAME - 1e-9)));
        frames(count, sim_seconds / count);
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
    if (route.read_page([this](const char* e) { return cdu_text(e); })) place_departure();
    json body{{"gauges", panel_json(*host)},
              {"screen", screen_json(host->find("HOV.FMC"))},
              {"aircraft", aircraft_json(aircraft->state(), aircraft->clock_text())},
              {"route", route.route_json()},
              {"nav_generation", nav.generation()},
              {"sim", {{"paused", paused}, {"acceleration", acceleration}}},
              {"renderer", Cockpit::has_renderer()}};
    publication.publish(std::move(body));
}

json Cockpit::Impl::command(std::function<json()> run, bool needs_host) {
    auto result = thread.call<json>([this, needs_host, run = std::move(run)] {
        json r;
        try {
            r = needs_host && (!host || !aircraft) ? refusal("the gauges are not loaded (the last reset failed)")
                                                   : run();
        } catch (const std::exception& e) {
            r = refusal(e.what());
        }
        if (host && aircraft) frames(FRAMES_AFTER_COMMAND, 0);
        publish();
        // The CDU's lines come with the answer: the page shows a key's
        // effect from it without waiting for the snapshot.
        r["screen"] = publication.screen();
        r["version"] = r["screen"]["version"];
        return r;
    });
    return result ? *result : refusal("the cockpit is not running");
}

// ---------------------------------------------------------------------------

Cockpit::Cockpit(CockpitConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Cockpit::~Cockpit() { stop(); }

void Cockpit::start() {
    const CockpitConfig& c = impl_->config;
    std::error_code ec;
    fs::create_directories(c.run_dir, ec);
    if (ec) throw std::runtime_error("cannot create the run folder " + c.run_dir + ": " + ec.message());
    for (const auto& [f, required] : DATABASE_FILES) {
        fs::path src = fs::path(c.data_dir) / f;
        if (!fs::exists(src)) {
            if (required) throw std::runtime_error("missing database " + src.string());
            fs::remove(fs::path(c.run_dir) / f, ec);   // not one of an earlier run's databases
            if (ec) throw std::runtime_error("cannot remove " + (fs::path(c.run_dir) / f).string() + ": " + ec.message());
            continue;
        }
        fs::copy_file(src, fs::path(c.run_dir) / f, fs::copy_options::overwrite_existing, ec);
        if (ec) throw std::runtime_error("cannot copy " + src.string() + ": " + ec.message());
    }
    // The gauge folder may be relative to where the program was started.
    impl_->config.gauge_dir = fs::absolute(c.gauge_dir).string();
    fs::current_path(c.run_dir, ec);
    if (ec) throw std::runtime_error("cannot enter the run folder " + c.run_dir + ": " + ec.message());

    Impl& m = *impl_;
    m.thread.start(m.config.frames_per_second,
                   {[&m] {
                        m.build_host();
                        m.frames(1, 0);
                        m.publish();
                    },
                    [&m](double real_seconds) { m.tick(real_seconds); },
                    [&m] {
                        // Gauges are killed on the thread that ran them.
                        m.aircraft.reset();
                        m.host.reset();
                    }});
}

void Cockpit::stop() {
    impl_->publication.stop();   // readers waiting for a new version answer now
    impl_->thread.stop();
}

json Cockpit::click(int gauge, int x, int y) {
    return impl_->command([this, gauge, x, y]() -> json {
        auto gauges = impl_->host->gauges();
        if (gauge < 0 || gauge >= static_cast<int>(gauges.size())) return refusal("no such gauge");
        ClickResult r = gauges[gauge]->click(x, y);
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
        Gauge* g = impl_->host->find("HOV.FMC");
        if (!g) return refusal("no flight management gauge");
        const auto& names = g->key_names();
        auto named = std::find(names.begin(), names.end(), key);
        if (named == names.end()) return refusal("no key " + key);
        ClickResult r = g->press(static_cast<int>(named - names.begin()));
        impl_->key_taken(key, r);
        json out{{"ok", true}, {"area", r.area}, {"key", key}};
        if (r.result) out["result"] = *r.result;
        return out;
    });
}

json Cockpit::between_frames(std::function<json()> job) { return impl_->command(std::move(job), false); }

json Cockpit::control(const json& request) {
    Impl& m = *impl_;
    const auto named = request.find("action");
    if (named != request.end() && !named->is_string()) return refusal("action is a text");
    const std::string action = named != request.end() ? named->get<std::string>() : "";
    if (action == "pause" || action == "resume") {
        bool p = action == "pause";
        return m.command([&m, p]() -> json {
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
            m.aircraft->set_rate(v);
            m.acceleration = v;
            return {{"ok", true}};
        });
    }
    if (action == "airborne" || action == "ground") {
        bool air = action == "airborne";
        return m.command([&m, air]() -> json {
            if (!m.route.departure()) return refusal("departure airport not found");
            if (air)
                m.aircraft->place_airborne();
            else
                m.aircraft->park();
            // A new placement starts a new flight: the track starts over.
            m.publication.restart_track();
            return {{"ok", true}};
        });
    }
    if (action == "reset") {
        return m.command(
            [&m]() -> json {
                m.build_host();
                return {{"ok", true}};
            },
            false);
    }
    return refusal("unknown action '" + action + "'");
}

json Cockpit::state(uint64_t after, std::chrono::milliseconds wait, size_t events_from, size_t track_from) const {
    return impl_->publication.state(after, wait, events_from, track_from);
}

json Cockpit::screen() const { return impl_->publication.screen(); }

uint64_t Cockpit::version() const { return impl_->publication.version(); }

std::shared_ptr<const NavIndex> Cockpit::nav_index() const { return impl_->nav.current(); }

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
    auto png = m.thread.call<std::optional<std::string>>([&m, gauge]() -> std::optional<std::string> {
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
