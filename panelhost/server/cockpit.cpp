// The cockpit's simulation thread, its commands and its snapshots.
// See cockpit.h for the threads and the run folder.
#include "panelhost/server/cockpit.h"
#include "panelhost/server/aircraft_link.h"
#include "panelhost/server/nav_index.h"
#include "panelhost/server/png_writer.h"

#include "panelhost/core/panel_host.h"
#include "panelhost/scenario/scenario.h"

#include "gauge_resources.h"

#ifdef PANELHOST_SERVER_WITH_RENDER
#include "panelhost/render/render.h"
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;

namespace panelhost::server {

namespace {

// The databases the flight management gauge reads by bare name.
constexpr const char* DATABASE_FILES[] = {"navdata.fmc", "airdata.fmc", "siddata.fmc", "stardata.fmc"};

// One host frame covers at most this much simulated time: at high time
// acceleration a tick is cut into several frames, so the gauge's
// once-a-second sequencing still sees every second and a waypoint is not
// overflown between two looks.
constexpr double MAX_SECONDS_PER_FRAME = 0.5;

// Track points are taken every this many simulated seconds while the aircraft
// moves; the oldest are dropped beyond the limit (about 22 hours).
constexpr double TRACK_INTERVAL_S = 2.0;
constexpr size_t TRACK_LIMIT = 40000;

// Logged key events kept. The guidance sends its heading and altitude every
// frame: an event equal to one of the last few entries is counted on that
// entry instead of making a new one. Those entries can still change, so
// readers always get them again.
constexpr size_t EVENT_LOG_LIMIT = 5000;
constexpr size_t EVENT_MERGE_LOOKBACK = 4;

// Frames run at once after a command (see post()).
constexpr int FRAMES_AFTER_COMMAND = 2;

// Time acceleration choices.
constexpr int MIN_ACCELERATION = 1;
constexpr int MAX_ACCELERATION = 64;

std::string colour_text(uint32_t bgr) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
    return buf;
}

const char* kind_text(ElementKind k) {
    switch (k) {
    case ElementKind::StaticImage: return "image";
    case ElementKind::String: return "string";
    case ElementKind::Icon: return "icon";
    case ElementKind::Needle: return "needle";
    default: return "unknown";
    }
}

// Names of the key events the gauges send, for the log.
std::string event_name(uint32_t id) {
    switch (id) {
    case 0x101fa: return "HEADING";
    case 0x101f4: return "VERT SPEED";
    case 0x1024c: return "ALTITUDE";
    case 0x10106: return "END OF ROUTE";
    case 0x10174: return "PANEL TOGGLE";
    default: return "";
    }
}

} // namespace

bool is_cdu_key_name(const std::string& name) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n{"TOGGLE", "CLR", "SP", ".", "BRT", "RTE", "LEGS", "PROG", "POS", "PREV", "NEXT", "EXEC"};
        for (char c = '0'; c <= '9'; ++c) n.push_back(std::string(1, c));
        for (char c = 'A'; c <= 'Z'; ++c) n.push_back(std::string(1, c));
        for (int line = 1; line <= 6; ++line) {
            n.push_back(std::to_string(line) + "L");
            n.push_back(std::to_string(line) + "R");
        }
        return n;
    }();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// ---------------------------------------------------------------------------

struct LoggedEvent {
    double sim_time = 0;       // simulated seconds since the start
    std::string clock;         // simulator clock "hh:mm:ss"
    std::string gauge;
    uint32_t id = 0;
    int32_t value = 0;
    uint64_t count = 1;
};

struct TrackPoint {
    double sim_time = 0;
    double lat = 0, lon = 0, alt_ft = 0;
};

struct Cockpit::Impl {
    CockpitConfig config;

    // --- owned by the simulation thread ---------------------------------
    std::unique_ptr<Host> host;
    std::unique_ptr<AircraftLink> aircraft;
    NavIndex nav;
    // The route as the host learns it from the CDU's screen: the airports
    // from the ROUTE page (the configured ones until then), the entries from
    // the RTE LEGS pages, and the active waypoints from the strip.
    std::optional<Fix> departure, destination;
    std::vector<std::string> planned;            // entry identifiers, index = route entry
    std::vector<Fix> planned_fixes;              // those with a known position, in order
    bool planned_changed = false;
    std::vector<Fix> learned_waypoints;          // active waypoints seen on the strip, in order
    std::string last_active;
    double sim_time = 0;                         // simulated seconds since the start or reset
    double last_track_time = -1e9;
    std::string last_published;                  // the last snapshot body, to spot changes

    // --- shared, under mutex ----------------------------------------------
    mutable std::mutex mutex;
    mutable std::condition_variable published;   // a new version
    std::condition_variable wake;                // a command or stop for the simulation thread
    std::deque<std::function<void()>> commands;
    bool stopping = false;
    bool paused = false;
    int acceleration = 1;
    uint64_t version = 0;
    json snapshot;                               // without events and track
    std::deque<LoggedEvent> event_log;
    size_t event_base = 0;                       // absolute index of event_log.front()
    std::deque<TrackPoint> track;
    size_t track_base = 0;
    // Readers fetch the logs piecewise by index; these count the times a log
    // was started over (a placement starts a new track, a reset both).
    uint64_t track_epoch = 0, events_epoch = 0;
    std::map<std::pair<int, int>, std::string> pngs;  // (gauge, resource id) -> PNG bytes
    std::string start_error;
    bool started = false;

    std::thread thread;

#ifdef PANELHOST_SERVER_WITH_RENDER
    std::unique_ptr<render::Renderer> renderer;  // simulation thread; made at first use
#endif

    // --- simulation thread ----------------------------------------------
    void build_host();
    void run();
    void step(double sim_seconds);
    void frame();
    void collect_events();
    void record_track();
    void learn_active_waypoint();
    void learn_route_from_screen();
    void set_airports(std::optional<Fix> dep, std::optional<Fix> dest);
    std::string cdu_text(const char* element) const;
    void publish();
    json panel_json() const;
    json screen_json() const;
    json aircraft_json() const;
    Gauge* cdu() const;

    // Posts a command and waits for its result; the frame after it is
    // published before the result comes back.
    json post(std::function<json()> command, bool needs_host = true);
};

Gauge* Cockpit::Impl::cdu() const {
    return host ? host->find("HOV.FMC") : nullptr;
}

// On failure (a module file gone bad since the start) the cockpit is left
// without a host: it then runs no frames and publishes nothing new, and every
// command but a successful reset changes nothing.
void Cockpit::Impl::build_host() {
    aircraft.reset();
    host.reset();
    auto fresh = std::make_unique<Host>();

    // Each module's bitmaps come from its own file; they are also encoded as
    // PNG once here for the browser, which composes the panel from them.
    std::map<std::string, std::shared_ptr<gauge_resources::ModuleResources>> resources;
    fresh->set_bitmap_source_factory([&resources](const std::string& path) -> BitmapSource {
        auto res = gauge_resources::ModuleResources::open(path);
        if (!res) return {};
        auto shared = std::make_shared<gauge_resources::ModuleResources>(std::move(*res));
        resources[path] = shared;
        return [shared](int id) -> std::optional<Bitmap> {
            auto img = shared->image(id, true);
            if (!img) return std::nullopt;
            return Bitmap{img->width, img->height, std::move(img->rgba)};
        };
    });
    std::map<std::pair<int, int>, std::string> encoded;
    int index = 0;
    for (const auto& m : config.modules) {
        Gauge& g = fresh->load(resolve_module(m, config.gauge_dir, fs::current_path().string()));
        if (auto it = resources.find(g.path()); it != resources.end()) {
            for (int32_t id : it->second->ids()) {
                auto img = it->second->image(id, true);
                if (img) encoded[{index, id}] = encode_png(img->width, img->height, img->rgba);
            }
        }
        ++index;
    }
    fresh->set_bitmap_source_factory({});
    host = std::move(fresh);

    nav.load("airdata.fmc", "navdata.fmc");
    aircraft = std::make_unique<AircraftLink>(*host);
    planned.clear();
    planned_fixes.clear();
    departure.reset();
    destination.reset();
    set_airports(nav.airport(config.departure), nav.airport(config.destination));
    aircraft->park();
    {
        std::lock_guard lock(mutex);
        aircraft->set_rate(acceleration);
    }
    learned_waypoints.clear();
    last_active.clear();
    sim_time = 0;
    last_track_time = -1e9;
    last_published.clear();

    std::lock_guard lock(mutex);
    pngs = std::move(encoded);
    event_log.clear();
    event_base = 0;
    ++events_epoch;
    track.clear();
    track_base = 0;
    ++track_epoch;
}

// The host's event list is emptied after every frame: the aircraft and the
// log have taken what they need, and the guidance sends events every frame
// (the list would otherwise grow without end on a long flight).
void Cockpit::Impl::frame() {
    host->frame();
    aircraft->hear(host->events());
    collect_events();
    host->clear_events();
    learn_active_waypoint();
}

void Cockpit::Impl::step(double sim_seconds) {
    // Cut into frames of at most MAX_SECONDS_PER_FRAME simulated seconds.
    int frames = std::max(1, static_cast<int>(std::ceil(sim_seconds / MAX_SECONDS_PER_FRAME - 1e-9)));
    double dt = sim_seconds / frames;
    for (int i = 0; i < frames; ++i) {
        aircraft->advance(dt);
        sim_time += dt;
        frame();
        record_track();
    }
}

void Cockpit::Impl::collect_events() {
    const auto& events = host->events();
    if (events.empty()) return;
    std::string clock = aircraft->clock_text();
    std::lock_guard lock(mutex);
    for (const KeyEvent& e : events) {
        bool merged = false;
        for (size_t back = 1; back <= EVENT_MERGE_LOOKBACK && back <= event_log.size() && !merged; ++back) {
            LoggedEvent& earlier = event_log[event_log.size() - back];
            if (earlier.id == e.id && earlier.value == e.value && earlier.gauge == e.gauge) {
                ++earlier.count;
                earlier.sim_time = sim_time;
                earlier.clock = clock;
                merged = true;
            }
        }
        if (merged) continue;
        event_log.push_back({sim_time, clock, e.gauge, e.id, e.value, 1});
        if (event_log.size() > EVENT_LOG_LIMIT) {
            event_log.pop_front();
            ++event_base;
        }
    }
}

void Cockpit::Impl::record_track() {
    if (sim_time - last_track_time < TRACK_INTERVAL_S) return;
    AircraftView s = aircraft->state();
    std::lock_guard lock(mutex);
    if (!track.empty()) {
        const TrackPoint& last = track.back();
        if (last.lat == s.lat_deg && last.lon == s.lon_deg && last.alt_ft == s.alt_ft) return;
    }
    last_track_time = sim_time;
    track.push_back({sim_time, s.lat_deg, s.lon_deg, s.alt_ft});
    if (track.size() > TRACK_LIMIT) {
        track.pop_front();
        ++track_base;
    }
}

// The strip's second line names the active waypoint ("%-8s %3s %4s"); each
// new one is looked up near the aircraft so the track plot can mark it.
void Cockpit::Impl::learn_active_waypoint() {
    std::istringstream words(cdu_text("mini2"));
    std::string ident;
    words >> ident;
    if (ident.empty() || ident == last_active) return;
    last_active = ident;
    std::string name = ident;
    if (name.rfind("SD|", 0) == 0 || name.rfind("SR|", 0) == 0) name = name.substr(3);
    AircraftView s = aircraft->state();
    std::optional<Fix> fix = nav.waypoint_near(name, s.lat_deg, s.lon_deg);
    if (!fix) return;
    fix->ident = ident;
    // The airports are drawn as such already.
    if ((departure && departure->ident == ident) || (destination && destination->ident == ident)) return;
    if (learned_waypoints.empty() || learned_waypoints.back().ident != ident) learned_waypoints.push_back(*fix);
}

std::string Cockpit::Impl::cdu_text(const char* element) const {
    Gauge* g = cdu();
    if (!g) return {};
    auto index = g->element_index(element);
    return index ? g->element(*index).text : std::string();
}

// The aircraft is placed at the departure, pointing at the destination.
void Cockpit::Impl::set_airports(std::optional<Fix> dep, std::optional<Fix> dest) {
    if (dep) departure = dep;
    if (dest) destination = dest;
    if (!departure) return;
    double heading = destination ? rough_course_deg(departure->lat_deg, departure->lon_deg, destination->lat_deg,
                                                    destination->lon_deg)
                                 : 0.0;
    aircraft->set_departure(departure->lat_deg, departure->lon_deg, heading);
}

// Reads the route off the pages the pilot looks at: the ROUTE page's first
// data line holds the departure on the left and the destination on the
// right; RTE LEGS page n (title "RTE LEGS n/9") lists entries 6(n-1) to
// 6(n-1)+5, one identifier at the start of each data line, and a blank line
// ends the route. Entries of pages not seen since a change may be stale: it
// is a picture for the plots, not the gauge's own route.
void Cockpit::Impl::learn_route_from_screen() {
    auto first_word = [](const std::string& text) {
        std::istringstream w(text);
        std::string word;
        w >> word;
        return word;
    };
    std::string title = first_word(cdu_text("title"));
    std::string full_title = cdu_text("title");
    if (title == "ROUTE") {
        std::string d1 = cdu_text("d1");
        std::string dep = d1.empty() || d1[0] == ' ' ? "" : first_word(d1);
        std::string dest;
        if (!d1.empty() && d1.back() != ' ') dest = d1.substr(d1.find_last_of(' ') + 1);
        std::optional<Fix> dep_fix = dep.empty() ? std::nullopt : nav.airport(dep);
        std::optional<Fix> dest_fix = dest.empty() ? std::nullopt : nav.airport(dest);
        bool dep_new = dep_fix && (!departure || departure->ident != dep);
        bool dest_new = dest_fix && (!destination || destination->ident != dest);
        if (dep_new || dest_new) {
            set_airports(dep_fix, dest_fix);
            // Another pair of airports is another route.
            planned.clear();
            learned_waypoints.clear();
            planned_changed = true;
        }
        return;
    }
    int page = 0;
    if (std::sscanf(full_title.c_str(), " RTE LEGS %d/9", &page) != 1 || page < 1 || page > 9) return;
    std::vector<std::string> seen = planned;
    for (int k = 1; k <= 6; ++k) {
        size_t index = static_cast<size_t>((page - 1) * 6 + k - 1);
        std::string ident = first_word(cdu_text(("d" + std::to_string(k)).c_str()));
        if (ident.empty()) {
            if (seen.size() > index) seen.resize(index);
            break;
        }
        if (seen.size() <= index) seen.resize(index + 1);
        seen[index] = ident;
    }
    if (seen != planned) {
        planned = std::move(seen);
        planned_changed = true;
    }
}

json Cockpit::Impl::panel_json() const {
    json gauges = json::array();
    int gi = 0;
    for (Gauge* g : host->gauges()) {
        json elements = json::array();
        int width = 0, height = 0;
        for (const ElementView& v : g->elements()) {
            json e{{"i", v.index}, {"kind", kind_text(v.kind)}, {"x", v.x}, {"y", v.y}, {"hidden", v.hidden}};
            std::string name = g->element_name(v.index);
            if (!name.empty()) e["name"] = name;
            switch (v.kind) {
            case ElementKind::StaticImage:
                e["res"] = v.resource_id;
                break;
            case ElementKind::Icon:
                e["res"] = v.picture_resource;
                break;
            case ElementKind::Needle: {
                e["res"] = v.resource_id;
                e["value"] = v.needle_value;
                json scale = json::array();
                for (const auto& p : v.scale) scale.push_back({p.x, p.y, p.value});
                e["scale"] = scale;
                break;
            }
            case ElementKind::String:
                e["text"] = v.text;
                e["fg"] = colour_text(v.foreground);
                e["font"] = v.font;
                e["w"] = v.width;
                e["h"] = v.height;
                e["format"] = v.format;
                e["max"] = v.max_chars;
                break;
            default:
                break;
            }
            if (v.image && v.image->bitmap && v.index == 0) {
                width = v.image->bitmap->width;
                height = v.image->bitmap->height;
            }
            elements.push_back(std::move(e));
        }
        if (width == 0) {
            // No bitmaps: the extent of the elements stands in for the face.
            for (const ElementView& v : g->elements()) {
                width = std::max(width, v.x + std::max(v.width, 1));
                height = std::max(height, v.y + std::max(v.height, 1));
            }
        }
        json areas = json::array();
        for (const MouseAreaView& a : g->mouse_areas()) {
            json area{a.x, a.y, a.width, a.height};
            areas.push_back(area);
        }
        gauges.push_back({{"index", gi++},
                          {"name", g->gauge_name()},
                          {"module", g->module_name()},
                          {"width", width},
                          {"height", height},
                          {"keys", g->key_names()},
                          {"areas", areas},
                          {"elements", elements}});
    }
    return gauges;
}

json Cockpit::Impl::screen_json() const {
    json s{{"lines", json::object()}};
    Gauge* g = cdu();
    if (!g) return s;
    bool full = false;
    for (const ElementView& v : g->elements()) {
        if (v.kind != ElementKind::String) continue;
        std::string name = g->element_name(v.index);
        if (!name.empty()) s["lines"][name] = v.text;
        if (name == "title") full = !v.hidden;
    }
    s["mode"] = full ? "full" : "mini";
    return s;
}

json Cockpit::Impl::aircraft_json() const {
    AircraftView s = aircraft->state();
    auto round_to = [](double v, double step) { return std::round(v / step) * step; };
    return {{"lat", round_to(s.lat_deg, 1e-5)},
            {"lon", round_to(s.lon_deg, 1e-5)},
            {"alt_ft", std::round(s.alt_ft)},
            {"heading_deg", round_to(s.heading_deg, 0.1)},
            {"speed_kt", std::round(s.speed_kt)},
            {"ground_speed_kt", std::round(s.ground_speed_kt)},
            {"vs_fpm", std::round(s.vs_fpm)},
            {"on_ground", s.on_ground},
            {"phase", s.phase},
            {"clock", aircraft->clock_text()}};
}

void Cockpit::Impl::publish() {
    if (!host || !aircraft) return;
    learn_route_from_screen();
    if (planned_changed) {
        // Each entry is looked up near the one before it, as the pilot
        // would have picked among records of the same identifier.
        planned_changed = false;
        planned_fixes.clear();
        for (size_t i = 0; i < planned.size(); ++i) {
            std::string name = planned[i];
            if (name.rfind("SD|", 0) == 0 || name.rfind("SR|", 0) == 0) name = name.substr(3);
            std::optional<Fix> fix;
            if (i == 0 || i + 1 == planned.size()) fix = nav.airport(name);
            if (!fix && !planned_fixes.empty())
                fix = nav.waypoint_near(name, planned_fixes.back().lat_deg, planned_fixes.back().lon_deg);
            if (!fix && departure) fix = nav.waypoint_near(name, departure->lat_deg, departure->lon_deg);
            if (!fix) continue;   // a typed position: its identifier does not tell where it is
            fix->ident = planned[i];
            planned_fixes.push_back(*fix);
        }
    }
    json route{{"waypoints", json::array()}, {"planned", json::array()}};
    auto fix_json = [](const Fix& f) { return json{{"ident", f.ident}, {"lat", f.lat_deg}, {"lon", f.lon_deg}}; };
    if (departure) route["departure"] = fix_json(*departure);
    if (destination) route["destination"] = fix_json(*destination);
    for (const auto& w : learned_waypoints) route["waypoints"].push_back(fix_json(w));
    for (const auto& w : planned_fixes) route["planned"].push_back(fix_json(w));

    json body{{"gauges", panel_json()}, {"screen", screen_json()}, {"aircraft", aircraft_json()}, {"route", route}};
    std::lock_guard lock(mutex);
    body["sim"] = {{"paused", paused}, {"acceleration", acceleration}};
    body["renderer"] = Cockpit::has_renderer();
    body["events_total"] = event_base + event_log.size();
    body["track_total"] = track_base + track.size();
    body["events_epoch"] = events_epoch;
    body["track_epoch"] = track_epoch;
    std::string text = body.dump();
    if (text == last_published) return;
    last_published = std::move(text);
    snapshot = std::move(body);
    snapshot["version"] = ++version;
    published.notify_all();
}

json Cockpit::Impl::post(std::function<json()> command, bool needs_host) {
    auto promise = std::make_shared<std::promise<json>>();
    auto result = promise->get_future();
    {
        std::lock_guard lock(mutex);
        if (stopping || !started) return {{"ok", false}, {"error", "the cockpit is not running"}};
        commands.push_back([this, promise, needs_host, command = std::move(command)] {
            json r;
            try {
                if (needs_host && (!host || !aircraft))
                    r = {{"ok", false}, {"error", "the gauges are not loaded (the last reset failed)"}};
                else
                    r = command();
            } catch (const std::exception& e) {
                r = {{"ok", false}, {"error", e.what()}};
            }
            // The click or key shows at the next frame: run it now, without
            // moving simulated time, so the page sees it at once. Twice: a
            // line whose text changed in the frame before returns the same
            // redraw key once more (the scratchpad's key goes to its even
            // value on a change and back on the next call), and the host
            // takes the new text only at the call after.
            for (int i = 0; i < FRAMES_AFTER_COMMAND && host && aircraft; ++i) frame();
            publish();
            std::lock_guard lock(mutex);
            r["version"] = version;
            promise->set_value(r);
        });
    }
    wake.notify_all();
    try {
        return result.get();
    } catch (const std::future_error&) {   // stopped before the command ran
        return {{"ok", false}, {"error", "the cockpit stopped"}};
    }
}

void Cockpit::Impl::run() {
    try {
        build_host();
        frame();
        publish();
    } catch (const std::exception& e) {
        std::lock_guard lock(mutex);
        start_error = e.what();
        started = true;
        published.notify_all();
        return;
    }
    {
        std::lock_guard lock(mutex);
        started = true;
        published.notify_all();
    }

    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1000000 / std::max(1, config.frames_per_second));
    auto next = clock::now() + period;
    auto last = clock::now();
    for (;;) {
        std::deque<std::function<void()>> todo;
        {
            std::unique_lock lock(mutex);
            wake.wait_until(lock, next, [&] { return stopping || !commands.empty(); });
            if (stopping) break;
            todo.swap(commands);
        }
        for (auto& c : todo) c();
        auto now = clock::now();
        if (now < next) continue;
        if (!host || !aircraft) {   // a reset failed: wait for another
            next = now + period;
            continue;
        }
        // One tick: real time since the last one times the acceleration.
        double real = std::chrono::duration<double>(now - last).count();
        last = now;
        next += period;
        if (next < now) next = now + period;   // fell behind (a long command): do not race to catch up
        bool is_paused;
        int accel;
        {
            std::lock_guard lock(mutex);
            is_paused = paused;
            accel = acceleration;
        }
        if (is_paused)
            frame();
        else
            step(std::min(real, 0.25) * accel);
        publish();
    }
    // Gauges are killed on the thread that ran them.
    aircraft.reset();
    host.reset();
}

// ---------------------------------------------------------------------------

Cockpit::Cockpit(CockpitConfig config) : impl_(std::make_unique<Impl>()) {
    impl_->config = std::move(config);
    impl_->paused = impl_->config.start_paused;
}

Cockpit::~Cockpit() { stop(); }

void Cockpit::start() {
    const CockpitConfig& c = impl_->config;
    std::error_code ec;
    fs::create_directories(c.run_dir, ec);
    if (ec) throw std::runtime_error("cannot create the run folder " + c.run_dir + ": " + ec.message());
    for (const char* f : DATABASE_FILES) {
        fs::path src = fs::path(c.data_dir) / f;
        if (!fs::exists(src)) throw std::runtime_error("missing database " + src.string());
        fs::copy_file(src, fs::path(c.run_dir) / f, fs::copy_options::overwrite_existing, ec);
        if (ec) throw std::runtime_error("cannot copy " + src.string() + ": " + ec.message());
    }
    // The gauge folder may be relative to where the program was started.
    impl_->config.gauge_dir = fs::absolute(c.gauge_dir).string();
    fs::current_path(c.run_dir, ec);
    if (ec) throw std::runtime_error("cannot enter the run folder " + c.run_dir + ": " + ec.message());

    impl_->thread = std::thread([this] { impl_->run(); });
    std::unique_lock lock(impl_->mutex);
    impl_->published.wait(lock, [&] { return impl_->started; });
    if (!impl_->start_error.empty()) {
        std::string error = impl_->start_error;
        lock.unlock();
        impl_->thread.join();
        throw std::runtime_error(error);
    }
}

void Cockpit::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->published.notify_all();   // readers waiting for a new version answer now
    if (impl_->thread.joinable()) impl_->thread.join();
    // Commands left behind get an answer, so no caller waits forever.
    std::lock_guard lock(impl_->mutex);
    impl_->commands.clear();
}

json Cockpit::click(int gauge, int x, int y) {
    return impl_->post([this, gauge, x, y]() -> json {
        auto gauges = impl_->host->gauges();
        if (gauge < 0 || gauge >= static_cast<int>(gauges.size())) return {{"ok", false}, {"error", "no such gauge"}};
        ClickResult r = gauges[gauge]->click(x, y);
        json out{{"ok", true}, {"area", r.area}};
        if (r.area >= 0 && r.area < static_cast<int>(gauges[gauge]->key_names().size()))
            out["key"] = gauges[gauge]->key_names()[r.area];
        if (r.result) out["result"] = *r.result;
        return out;
    });
}

json Cockpit::press(const std::string& key) {
    if (!is_cdu_key_name(key)) return {{"ok", false}, {"error", "no key " + key}};
    return impl_->post([this, key]() -> json {
        Gauge* g = impl_->cdu();
        if (!g) return {{"ok", false}, {"error", "no flight management gauge"}};
        auto area = g->area_index(key);
        if (!area) return {{"ok", false}, {"error", "no key " + key}};
        ClickResult r = g->press(*area);
        json out{{"ok", true}, {"area", r.area}, {"key", key}};
        if (r.result) out["result"] = *r.result;
        return out;
    });
}

json Cockpit::control(const json& request) {
    std::string action = request.value("action", "");
    if (action == "pause" || action == "resume") {
        bool p = action == "pause";
        return impl_->post([this, p]() -> json {
            std::lock_guard lock(impl_->mutex);
            impl_->paused = p;
            return {{"ok", true}};
        });
    }
    if (action == "acceleration") {
        if (!request.contains("value") || !request["value"].is_number_integer())
            return {{"ok", false}, {"error", "acceleration needs an integer value"}};
        int v = request["value"].get<int>();
        if (v < MIN_ACCELERATION || v > MAX_ACCELERATION)
            return {{"ok", false}, {"error", "acceleration is 1 to 64"}};
        return impl_->post([this, v]() -> json {
            impl_->aircraft->set_rate(v);
            std::lock_guard lock(impl_->mutex);
            impl_->acceleration = v;
            return {{"ok", true}};
        });
    }
    if (action == "airborne" || action == "ground") {
        bool air = action == "airborne";
        return impl_->post([this, air]() -> json {
            if (!impl_->departure) return {{"ok", false}, {"error", "departure airport not found"}};
            if (air)
                impl_->aircraft->place_airborne();
            else
                impl_->aircraft->park();
            // A new placement starts a new flight: the track starts over.
            impl_->last_track_time = -1e9;
            std::lock_guard lock(impl_->mutex);
            impl_->track.clear();
            impl_->track_base = 0;
            ++impl_->track_epoch;
            return {{"ok", true}};
        });
    }
    if (action == "reset") {
        return impl_->post(
            [this]() -> json {
                impl_->build_host();
                return {{"ok", true}};
            },
            false);
    }
    return {{"ok", false}, {"error", "unknown action '" + action + "'"}};
}

json Cockpit::state(uint64_t after, std::chrono::milliseconds wait, size_t events_from, size_t track_from) const {
    std::unique_lock lock(impl_->mutex);
    // A reader ahead of this run's versions knew an earlier run of the
    // server: it is answered at once, so it can start over.
    impl_->published.wait_for(lock, wait, [&] { return impl_->version != after || impl_->stopping; });
    json out = impl_->snapshot;
    // The newest events may still be counting up: they are always sent again.
    size_t events_total = impl_->event_base + impl_->event_log.size();
    events_from = std::min(events_from, events_total > EVENT_MERGE_LOOKBACK ? events_total - EVENT_MERGE_LOOKBACK : 0);
    size_t from = std::max(events_from, impl_->event_base);
    json events = json::array();
    for (size_t i = from; i < events_total; ++i) {
        const LoggedEvent& e = impl_->event_log[i - impl_->event_base];
        events.push_back({{"n", i},
                          {"t", e.sim_time},
                          {"clock", e.clock},
                          {"gauge", e.gauge},
                          {"id", e.id},
                          {"name", event_name(e.id)},
                          {"value", e.value},
                          {"count", e.count}});
    }
    out["events"] = std::move(events);
    out["events_total"] = events_total;
    size_t track_total = impl_->track_base + impl_->track.size();
    json track = json::array();
    for (size_t i = std::max(track_from, impl_->track_base); i < track_total; ++i) {
        const TrackPoint& p = impl_->track[i - impl_->track_base];
        track.push_back({std::round(p.sim_time * 10) / 10, p.lat, p.lon, std::round(p.alt_ft)});
    }
    out["track_from"] = std::max(track_from, impl_->track_base);
    out["track"] = std::move(track);
    out["track_total"] = track_total;
    return out;
}

json Cockpit::screen() const {
    std::lock_guard lock(impl_->mutex);
    json s = impl_->snapshot.value("screen", json::object());
    s["version"] = impl_->version;
    return s;
}

std::optional<std::string> Cockpit::bitmap_png(int gauge, int resource_id) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->pngs.find({gauge, resource_id});
    if (it == impl_->pngs.end()) return std::nullopt;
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
    auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
    auto result = promise->get_future();
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopping || !impl_->started) return std::nullopt;
        impl_->commands.push_back([this, gauge, promise] {
            std::optional<std::string> png;
            Impl& m = *impl_;
            if (m.host) {
                auto gauges = m.host->gauges();
                if (gauge >= 0 && gauge < static_cast<int>(gauges.size())) {
                    if (!m.renderer) m.renderer = std::make_unique<render::Renderer>();
                    render::Picture p = m.renderer->render(*gauges[gauge]);
                    std::string bytes = encode_png(p.width, p.height, p.rgba);
                    if (!bytes.empty()) png = std::move(bytes);
                }
            }
            promise->set_value(std::move(png));
        });
    }
    impl_->wake.notify_all();
    try {
        return result.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
#else
    (void)gauge;
    return std::nullopt;
#endif
}

uint64_t Cockpit::version() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->version;
}

} // namespace panelhost::server
