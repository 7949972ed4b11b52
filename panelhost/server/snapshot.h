// What the cockpit publishes for the page: the snapshot and the logs.
//
// The snapshot is a JSON document, built on the simulation thread, holding
// what each gauge shows element by element, the CDU's lines, the aircraft's
// state, the route and the simulation controls. Each publication that changes
// anything gets a new version number; readers on other threads can wait for
// a version other than the one they have. Beside it the key events the
// gauges sent (repeats counted on one entry) and the track flown are kept as
// logs that readers fetch piecewise, from an index on; each log has an epoch,
// counting the times it was started over.
#pragma once

#include "panelhost/core/panel_host.h"
#include "panelhost/server/cockpit_aircraft.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace panelhost::server {

// Parts of the snapshot, built from the host on the simulation thread.
nlohmann::json panel_json(const Host& host);              // "gauges": elements, areas, keys
nlohmann::json screen_json(const Gauge* cdu);             // "screen": lines by name, mode
nlohmann::json aircraft_json(const AircraftView& a, const std::string& clock);

class Publication {
public:
    // Where the logs stand: their lengths and restarts.
    struct Marks {
        size_t events_total = 0, track_total = 0;
        uint64_t events_epoch = 0, track_epoch = 0;
        bool operator==(const Marks&) const = default;
    };

    // ---- The simulation thread ---------------------------------------------
    // Publishes `body` (the log counters added) as a new version, unless it
    // equals the last one. Returns the current version.
    uint64_t publish(nlohmann::json body);
    void log_events(const std::vector<KeyEvent>& events, double sim_time_s, const std::string& clock);
    // A track point, when TRACK_INTERVAL_S passed since the last one and the
    // aircraft moved.
    void add_track_point(double sim_time_s, double lat_deg, double lon_deg, double alt_ft);
    void restart_track();                  // a new flight
    void restart_logs();                   // both logs (a reset)
    // Waiting readers are answered at once, from now on.
    void stop();
    Marks marks() const;

    // ---- Readers, any thread -------------------------------------------------
    // The snapshot once its version differs from `after` (a newer one; or at
    // once, when `after` is from an earlier run), or the current one after
    // `wait`; with the key events and track points from the given indices on.
    nlohmann::json state(uint64_t after, std::chrono::milliseconds wait, size_t events_from,
                         size_t track_from) const;
    // The snapshot's "screen" part with its version.
    nlohmann::json screen() const;
    uint64_t version() const;

private:
    struct LoggedEvent {
        double sim_time_s = 0;     // simulated seconds since the start
        std::string clock;         // simulator clock "hh:mm:ss"
        std::string gauge;
        uint32_t id = 0;
        int32_t value = 0;
        uint64_t count = 1;
    };
    struct TrackPoint {
        double sim_time_s = 0;
        double lat_deg = 0, lon_deg = 0, alt_ft = 0;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable published_;   // a new version, or stop
    bool stopping_ = false;
    uint64_t version_ = 0;
    std::string last_body_;                       // the last snapshot's text, to spot changes
    nlohmann::json snapshot_;                     // without events and track
    std::deque<LoggedEvent> events_;
    size_t events_base_ = 0;                      // absolute index of events_.front()
    uint64_t events_epoch_ = 0;
    std::deque<TrackPoint> track_;
    size_t track_base_ = 0;
    uint64_t track_epoch_ = 0;
    double last_track_time_s_ = -1e9;
};

} // namespace panelhost::server
