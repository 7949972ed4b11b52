// The cockpit's snapshot parts and its published store; see snapshot.h.
#include "panelhost/server/snapshot.h"

#include "panelhost/aircraft/aircraft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using nlohmann::json;

namespace panelhost::server {

namespace {

// Track points are taken every this many simulated seconds while the aircraft
// moves; the oldest are dropped beyond the limit (about 22 hours).
constexpr double TRACK_INTERVAL_S = 2.0;
// 40000 points × 2 s = 80000 simulated seconds, about 22.2 hours.
constexpr size_t TRACK_LIMIT = 40000;

// Logged key events kept. The guidance sends its heading and altitude every
// frame: an event equal to one of the last few entries is counted on that
// entry instead of making a new one. Those entries can still change, so
// readers always get them again.
constexpr size_t EVENT_LOG_LIMIT = 5000;
constexpr size_t EVENT_MERGE_LOOKBACK = 4;

// The low byte is red: 0x0000ff gives "#ff0000". Each part is masked to one byte, so the output is
// '#' plus six hex digits plus NUL, exactly filling the 8-byte buffer.
std::string colour_text(uint32_t bgr) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
    return buf;
}

// Any kind other than these four is reported as "unknown".
const char* kind_text(ElementKind k) {
    switch (k) {
    case ElementKind::StaticImage: return "image";
    case ElementKind::String: return "string";
    case ElementKind::Icon: return "icon";
    case ElementKind::Needle: return "needle";
    default: return "unknown";
    }
}

// Every element carries index, kind, position and hidden, plus its name only when it has one; the
// remaining fields depend on kind, and an icon's "res" is its picture resource rather than
// `resource_id`.
json element_json(const Gauge& g, const ElementView& v) {
    json e{{"i", v.index}, {"kind", kind_text(v.kind)}, {"x", v.x}, {"y", v.y}, {"hidden", v.hidden}};
    std::string name = g.element_name(v.index);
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
        // Each scale point becomes an [x, y, value] triple.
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
    return e;
}

} // namespace

json panel_json(const Host& host) {
    json gauges = json::array();
    int gi = 0;
    // `gi` numbers gauges in the host's order, so "index" matches the position in the array.
    for (Gauge* g : host.gauges()) {
        json elements = json::array();
        int width = 0, height = 0;
        const std::vector<ElementView> views = g->elements();
        for (const ElementView& v : views) {
            // The face size comes from the bitmap of element 0, when it has one.
            if (v.image && v.image->bitmap && v.index == 0) {
                width = v.image->bitmap->width;
                height = v.image->bitmap->height;
            }
            elements.push_back(element_json(*g, v));
        }
        if (width == 0) {
            // No bitmaps: the extent of the elements stands in for the face.
            for (const ElementView& v : views) {
                // The max with 1 makes a zero-size element count one pixel: an element at x 100
                // with width 0 makes the width at least 101.
                width = std::max(width, v.x + std::max(v.width, 1));
                height = std::max(height, v.y + std::max(v.height, 1));
            }
        }
        json areas = json::array();
        for (const MouseAreaView& a : g->mouse_areas()) areas.push_back({a.x, a.y, a.width, a.height});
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

// A null gauge gives an empty "lines" object and no "mode". Otherwise each named string element is
// keyed by its name; unnamed strings are skipped.
json screen_json(const Gauge* cdu) {
    json s{{"lines", json::object()}};
    if (!cdu) return s;
    bool full = false;
    for (const ElementView& v : cdu->elements()) {
        if (v.kind != ElementKind::String) continue;
        std::string name = cdu->element_name(v.index);
        if (!name.empty()) s["lines"][name] = v.text;
        // The mode is "full" only while an element named "title" is shown; with no such element it
        // stays "mini".
        if (name == "title") full = !v.hidden;
    }
    s["mode"] = full ? "full" : "mini";
    return s;
}

// Figures in milliseconds (the start-up in seconds); those not measured are null.
static json link_figures_json(const LinkView& l) {
    // A negative figure means not measured and becomes null. Seconds are turned into whole
    // milliseconds, and the start-up is rounded to 0.1 s.
    auto ms = [](double s) { return s < 0 ? json(nullptr) : json(std::round(s * 1000)); };
    return {{"startup_s", l.startup_s < 0 ? json(nullptr) : json(std::round(l.startup_s * 10) / 10)},
            {"state_age_mean_ms", ms(l.state_age_mean_s)},
            {"state_age_max_ms", ms(l.state_age_max_s)},
            {"command_latency_mean_ms", ms(l.command_latency_mean_s)},
            {"command_latency_max_ms", ms(l.command_latency_max_s)}};
}

json aircraft_json(const AircraftView& a, const std::string& clock) {
    // Position is rounded to 1e-5 degree and heading to 0.1 degree, so tiny jitter does not make a
    // new body in `publish`.
    auto round_to = [](double v, double step) { return std::round(v / step) * step; };
    return {{"lat", round_to(a.lat_deg, 1e-5)},
            {"lon", round_to(a.lon_deg, 1e-5)},
            {"alt_ft", std::round(a.alt_ft)},
            {"heading_deg", round_to(a.heading_deg, 0.1)},
            {"speed_kt", std::round(a.speed_kt)},
            {"ground_speed_kt", std::round(a.ground_speed_kt)},
            {"vs_fpm", std::round(a.vs_fpm)},
            {"on_ground", a.on_ground},
            {"phase", a.phase},
            {"link", a.link.text},
            {"link_state", a.link.state},
            {"link_figures", link_figures_json(a.link)},
            {"clock", clock}};
}

// ---------------------------------------------------------------------------

uint64_t Publication::publish(json body) {
    std::lock_guard lock(mutex_);
    // The log totals and epochs go into the body before it is compared, so new events or track
    // points alone still make a new version.
    body["events_total"] = events_base_ + events_.size();
    body["track_total"] = track_base_ + track_.size();
    body["events_epoch"] = events_epoch_;
    body["track_epoch"] = track_epoch_;
    // The gauges' texts come from database files and may hold bytes that
    // are not UTF-8; they are replaced rather than failing the publication.
    std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
    // An identical body keeps the version and wakes no reader. "version" is added after the dump,
    // so it never takes part in the comparison.
    if (text == last_body_) return version_;
    last_body_ = std::move(text);
    snapshot_ = std::move(body);
    snapshot_["version"] = ++version_;
    published_.notify_all();
    return version_;
}

void Publication::log_events(const std::vector<KeyEvent>& events, double sim_time_s, const std::string& clock) {
    if (events.empty()) return;
    std::lock_guard lock(mutex_);
    for (const KeyEvent& e : events) {
        bool merged = false;
        // A new event is compared with up to the last four entries. A match on id, value and gauge
        // bumps that entry's count and moves its time and clock forward instead of adding a line.
        for (size_t back = 1; back <= EVENT_MERGE_LOOKBACK && back <= events_.size() && !merged; ++back) {
            LoggedEvent& earlier = events_[events_.size() - back];
            if (earlier.id == e.id && earlier.value == e.value && earlier.gauge == e.gauge) {
                ++earlier.count;
                earlier.sim_time_s = sim_time_s;
                earlier.clock = clock;
                merged = true;
            }
        }
        if (merged) continue;
        events_.push_back({sim_time_s, clock, e.gauge, e.id, e.value, 1});
        // `events_base_` counts the dropped entries, so an event's number "n" stays the same as
        // older entries leave.
        if (events_.size() > EVENT_LOG_LIMIT) {
            events_.pop_front();
            ++events_base_;
        }
    }
}

void Publication::add_track_point(double sim_time_s, double lat_deg, double lon_deg, double alt_ft) {
    std::lock_guard lock(mutex_);
    // At most one point is taken per 2 simulated seconds. A point equal to the last one is skipped
    // without moving the time mark, so a parked aircraft adds nothing.
    if (sim_time_s - last_track_time_s_ < TRACK_INTERVAL_S) return;
    if (!track_.empty()) {
        const TrackPoint& last = track_.back();
        if (last.lat_deg == lat_deg && last.lon_deg == lon_deg && last.alt_ft == alt_ft) return;
    }
    last_track_time_s_ = sim_time_s;
    track_.push_back({sim_time_s, lat_deg, lon_deg, alt_ft});
    if (track_.size() > TRACK_LIMIT) {
        track_.pop_front();
        ++track_base_;
    }
}

void Publication::restart_track() {
    std::lock_guard lock(mutex_);
    track_.clear();
    track_base_ = 0;
    // The epoch bump tells readers that their counts refer to an earlier track; the -1e9 time mark
    // lets the first new point in at once.
    ++track_epoch_;
    last_track_time_s_ = -1e9;
}

void Publication::restart_logs() {
    // `restart_track` takes the mutex itself, so it runs before the lock here; `std::mutex` cannot
    // be locked twice by one thread.
    restart_track();
    std::lock_guard lock(mutex_);
    events_.clear();
    events_base_ = 0;
    ++events_epoch_;
    // Clearing `last_body_` makes the next `publish` produce a new version even if the body is
    // unchanged.
    last_body_.clear();
}

Publication::Marks Publication::marks() const {
    std::lock_guard lock(mutex_);
    return {events_base_ + events_.size(), track_base_ + track_.size(), events_epoch_, track_epoch_};
}

void Publication::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    published_.notify_all();
}

json Publication::state(uint64_t after, std::chrono::milliseconds wait, size_t events_from, size_t track_from) const {
    std::unique_lock lock(mutex_);
    // A reader ahead of this run's versions knew an earlier run of the
    // server: it is answered at once, so it can start over.
    if (wait.count() > 0) published_.wait_for(lock, wait, [&] { return version_ != after || stopping_; });
    json out = snapshot_;
    // The newest events may still be counting up: they are always sent again.
    size_t events_total = events_base_ + events_.size();
    // The start is pulled back to at most four before the total, so the entries that may still be
    // counting are resent: with a total of 10 and a start of 10, entries 6 to 9 are sent.
    events_from = std::min(events_from, events_total > EVENT_MERGE_LOOKBACK ? events_total - EVENT_MERGE_LOOKBACK : 0);
    json events = json::array();
    // Events already dropped, those below `events_base_`, are skipped.
    for (size_t i = std::max(events_from, events_base_); i < events_total; ++i) {
        const LoggedEvent& e = events_[i - events_base_];
        events.push_back({{"n", i},
                          {"t", e.sim_time_s},
                          {"clock", e.clock},
                          {"gauge", e.gauge},
                          {"id", e.id},
                          {"name", key::name(e.id)},
                          {"value", e.value},
                          {"count", e.count}});
    }
    out["events"] = std::move(events);
    out["events_total"] = events_total;
    size_t track_total = track_base_ + track_.size();
    json track = json::array();
    for (size_t i = std::max(track_from, track_base_); i < track_total; ++i) {
        const TrackPoint& p = track_[i - track_base_];
        // Track time is rounded to 0.1 s and altitude to whole feet.
        track.push_back({std::round(p.sim_time_s * 10) / 10, p.lat_deg, p.lon_deg, std::round(p.alt_ft)});
    }
    // This reports where the track really starts, which is later than asked for when points were
    // dropped.
    out["track_from"] = std::max(track_from, track_base_);
    out["track"] = std::move(track);
    out["track_total"] = track_total;
    return out;
}

json Publication::screen() const {
    std::lock_guard lock(mutex_);
    // This gives the screen of the last publication, or an empty object if none has one, stamped
    // with the current version.
    json s = snapshot_.value("screen", json::object());
    s["version"] = version_;
    return s;
}

uint64_t Publication::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

} // namespace panelhost::server
