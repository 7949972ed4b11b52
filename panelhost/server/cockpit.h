// The cockpit: a panel host with the flight management gauge and the engine
// display side by side, the aircraft they fly, and a simulation thread that
// runs them in real time for the browser.
//
// Threads. Every call into a gauge module happens in one place, the
// simulation's executor (executor.h), which owns the Host and the aircraft:
// a thread of its own under `panelhost serve` (sim_thread.h), the Worker's
// own thread and timer in the browser. Other threads (the HTTP handlers)
// post commands, which the executor runs between frames, and read the
// published snapshot (snapshot.h). After every command the executor runs the
// frames that show it at once (without moving simulated time) and publishes,
// so a click shows on the screen without waiting for the next tick; each new
// version is also announced through the publish callback, from the
// executor's place.
//
// Files. The cockpit copies the databases into its run folder and works
// there: the plan routes and the map's index are given that folder. The
// gauges themselves open their databases and plan library by bare name in
// the process's current folder, so the cockpit makes the run folder the
// current folder for its whole life (the library the gauge writes lands
// there, not in the source tree); while a saved session replays, its
// folder `replay/` in the run folder is the current one.
//
// Sessions. Everything that changes the simulation is kept in the session
// journal (session_journal.h) as it runs, from the start, so the session
// can be saved as a scenario script that `panelhost run` plays frame for
// frame; the flown track is recorded beside it (flight_track.h). A saved
// session can be replayed in the cockpit (session_replay.h): it then drives
// the host instead of the pilot, until the replay is stopped, which starts a
// new session as at the start. Ticks run whole steps of real time
// (1 / frames_per_second each), each the same frames at one acceleration,
// so a stretch flown at one acceleration is one entry of the journal.
#pragma once

#include "panelhost/server/cockpit_aircraft.h"
#include "panelhost/server/executor.h"
#include "panelhost/server/nav_index.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace panelhost::server {

// The databases the flight management gauge reads by bare name, and whether
// the cockpit needs them. Without SIDs and STARs the gauge only has none to
// offer (the importer writes them only from procedure data, which
// FlightGear's packages do not have). The host's airway file (for route
// strings imported on the page) goes beside them when there is one.
struct DatabaseFile {
    const char* name;
    bool required;
};
inline constexpr DatabaseFile DATABASE_FILES[] = {{"navdata.fmc", true},
                                                  {"airdata.fmc", true},
                                                  {"siddata.fmc", false},
                                                  {"stardata.fmc", false},
                                                  {flightplan::AIRWAY_FILE, false}};

// Copies the databases of `samples` into `run_folder`; an optional one the
// samples lack is removed there. Throws std::runtime_error.
void copy_sample_databases(const std::filesystem::path& samples, const std::filesystem::path& run_folder);

struct CockpitConfig {
    std::string gauge_dir;                 // folder holding Corvane.so, Pelorin2.so
    std::vector<std::string> modules = {"Corvane", "Pelorin2"};
    std::string data_dir;                  // the databases copied into the run folder
    std::string run_dir;                   // the gauges' working folder (created)
    std::string departure = "KSEA";        // the aircraft starts parked here
    std::string destination = "KPDX";      // used to point the aircraft when placed airborne
    int frames_per_second = 20;            // real-time frame rate of the simulation thread
    bool start_paused = false;
    AircraftFactory aircraft;              // empty: the built-in simulated aircraft
    // Where the simulation runs; empty: a thread of its own (SimulationThread).
    std::shared_ptr<SimulationExecutor> executor;
    // Called in the executor's place with each new version published.
    std::function<void(uint64_t version)> on_publish;
    size_t journal_entries = 100000;       // the session journal's bound (session_journal.h)
};

// A file the cockpit hands out (a saved session, the flown track): its bytes
// and the name to save it under, or why there is none.
struct CockpitFile {
    std::string error;                     // empty when the file is there
    std::string bytes;
    std::string file_name;
    std::string content_type;
};

class Cockpit {
public:
    explicit Cockpit(CockpitConfig config);
    ~Cockpit();                            // stops the simulation thread
    Cockpit(const Cockpit&) = delete;
    Cockpit& operator=(const Cockpit&) = delete;

    // Prepares the run folder, starts the simulation thread and waits until
    // it has loaded the gauges and published the first snapshot. Throws
    // std::runtime_error (with the host's message) when that fails.
    void start();
    void stop();

    // Commands, run on the simulation thread; each returns once it ran and
    // the frame after it was published. Results are JSON objects holding at
    // least "ok", "version" (the one published) and "screen" (the CDU's
    // lines of that version, as screen() gives them).
    nlohmann::json click(int gauge, int x, int y);           // gauge pixels
    // A CDU key by the name the gauge's profile gives it, the names scenario
    // scripts use ("A", "SP", "CLR", "1L", "EXEC", "TOGGLE").
    nlohmann::json press(const std::string& key);
    nlohmann::json control(const nlohmann::json& request);   // {"action": ...}
    // Any other work on the run folder that must not meet the gauges' own
    // (the flight-plan library, which the gauge rewrites on STORE): run on
    // the simulation thread between frames; a throw becomes a refusal.
    nlohmann::json between_frames(std::function<nlohmann::json()> job);

    // The published snapshot once its version differs from `after` (a newer
    // one; or at once, when `after` is from an earlier run), or the current
    // one after `wait`. Key events and track points are those from
    // the given indices on.
    nlohmann::json state(uint64_t after, std::chrono::milliseconds wait, size_t events_from,
                         size_t track_from) const;

    // The CDU's lines by name (title, l1, d1, ..., scratch, mini1, mini2),
    // the display mode, and the version they belong to.
    nlohmann::json screen() const;

    // A bitmap of a gauge as PNG bytes (pure black transparent, the panel
    // system's rule for bitmaps drawn over others), or nothing.
    std::optional<std::string> bitmap_png(int gauge, int resource_id) const;

    // What gauge `gauge` shows now, composed by the host's renderer, as PNG
    // (rendered on the simulation thread at the call); nothing for a bad
    // index, or when the program was built without the renderer.
    std::optional<std::string> frame_png(int gauge);
    static bool has_renderer();

    uint64_t version() const;

    // The session flown so far as a scenario script (session_journal.h),
    // ending with the expectations of what the page shows now: every CDU
    // line and its mode, the engine display's readouts, the aircraft's
    // position, altitude and heading. None while a session replays, when
    // the journal is full, or for an aircraft no script can fly.
    CockpitFile session_script();
    // The flown track as GPX 1.1 or KML (flight_track.h).
    CockpitFile track_file(bool kml);
    // Replays a saved session, read and checked whole first: a refused one
    // ({"ok": false, "error": "NAME:LINE: fault"}) changes nothing. The
    // session flown so far ends.
    nlohmann::json replay(const std::string& file_name, const std::string& text);
    // Ends a replay: a new session starts, as at the start.
    nlohmann::json stop_replay();
    // How much the session holds: {"entries", "entry_bytes", "file_bytes",
    // "frames", "sim_time_s", "full", "track_points_seen", "track_points_kept"}.
    nlohmann::json session_figures();

    // The run folder (absolute), where the gauges read their databases and
    // keep their plan library; and the folder the databases were copied from.
    const std::filesystem::path& run_folder() const;
    const std::filesystem::path& sample_folder() const;

    // The run folder's databases were replaced (by a route, between frames):
    // the map's index is built anew at its next use.
    void databases_changed();

    // The index of the run folder's databases (rebuilt when they change),
    // for the map; any thread.
    std::shared_ptr<const NavIndex> nav_index() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace panelhost::server
