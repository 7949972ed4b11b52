// `panelhost serve`: the browser cockpit.
//
//   panelhost serve [--listen ADDR] [--port N] [--gauges DIR] [--data DIR]
//                   [--run-dir DIR] [--route DEP-DEST] [--fps N] [--paused]
//                   [--web DIR]
//
// Copies the databases (--data, default the sample databases) into the run
// folder (--run-dir, default cockpit-run in the build tree, or the user's
// ~/.local/share/corvane when installed: cli/install_layout.h), loads Corvane
// and Pelorin2 there with the aircraft parked at the route's departure, and
// serves the cockpit on ADDR:N (127.0.0.1:8080; port 0 picks a free one). It
// prints the address to open, then serves until it gets SIGINT or SIGTERM.
#include "panelhost/cli/commands.h"
#include "panelhost/cli/install_layout.h"
#include "panelhost/server/cockpit.h"
#include "panelhost/server/http_server.h"
#ifdef PANELHOST_SERVER_WITH_FLIGHTGEAR
#include "panelhost/flightgear/cockpit_aircraft.h"
#endif

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;

namespace panelhost::cli {

namespace {

// The words of `serve`; the defaults are those of CockpitConfig and ServeOptions.
struct ServeArgs {
    server::CockpitConfig config;
    server::ServeOptions serve;
    std::string flightgear;        // HOST:PORT of FlightGear's property server; empty: the built-in aircraft
    bool launch = false;           // start FlightGear ourselves
};

// "KSEA-KPDX": two non-empty identifiers either side of the first dash.
bool split_route(const std::string& route, std::string& departure, std::string& destination) {
    const auto dash = route.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == route.size()) return false;
    departure = route.substr(0, dash);
    destination = route.substr(dash + 1);
    return true;
}

// The server runs for hours, and a long session's journal grows to tens of
// MB before it starts over. glibc's allocator would keep much of that: each
// large block freed raises its threshold for mapping blocks of their own, so
// the next session's copies and entry tables land in the heaps among what
// stays, and every worker thread may open an arena of its own (up to eight
// per core). A fixed threshold hands every block of 128 KiB or more back to
// the system when freed, and a few arenas keep the rest together, where the
// cockpit's trim at a new session finds whole free pages. Set before any
// thread starts.
void settle_allocator() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 4);
#endif
}

int serve_command(ServeArgs& a) {
    settle_allocator();
    server::CockpitConfig& config = a.config;
    server::ServeOptions& serve = a.serve;
    if (config.run_dir.empty())
        throw UsageError("no folder of the user's data to keep the run folder in ($XDG_DATA_HOME or $HOME): give --run-dir");
#ifdef PANELHOST_SERVER_WITH_FLIGHTGEAR
    if (!a.flightgear.empty() || a.launch) {
        flightgear::LinkOptions o;
        o.launch = a.launch;
        if (!a.flightgear.empty()) {
            const auto colon = a.flightgear.rfind(':');
            char* end = nullptr;
            const long port = colon == std::string::npos ? 0 : std::strtol(a.flightgear.c_str() + colon + 1, &end, 10);
            if (colon == 0 || port < 1 || port > 65535 || *end) throw UsageError("--flightgear takes HOST:PORT");
            o.host = a.flightgear.substr(0, colon);
            o.property_port = static_cast<int>(port);
            o.state_port = o.property_port + 1;
        }
        o.launch_options.run_dir = (fs::absolute(config.run_dir) / "flightgear").string();
        config.aircraft = [o](Host& host) { return flightgear::make_cockpit_aircraft(host, o); };
        // The link is made beside the cockpit, which serves at once.
        std::cout << (o.launch ? "FlightGear starts beside the cockpit (20 s to a few minutes; the page shows when it is ready)"
                               : "Linking to FlightGear beside the cockpit (the page shows when it is linked)")
                  << std::endl;
    }
#endif
    // Paths given relative to where the command was started.
    config.gauge_dir = fs::absolute(config.gauge_dir).string();
    config.data_dir = fs::absolute(config.data_dir).string();
    config.run_dir = fs::absolute(config.run_dir).string();
    if (!serve.web_dir.empty()) serve.web_dir = fs::absolute(serve.web_dir).string();

    // SIGINT and SIGTERM are taken by one waiting thread, never by a handler
    // running inside the server's or the simulation's threads.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // The port first: a port in use is refused before any gauge is loaded.
    server::Cockpit cockpit(config);
    server::HttpServer http(cockpit, serve);
    int port = http.bind();
    cockpit.start();
    std::string host = serve.listen.find(':') != std::string::npos ? "[" + serve.listen + "]" : serve.listen;
    std::cout << "Cockpit: " << config.departure << " to " << config.destination << ", databases in "
              << config.run_dir << "\n"
              << "Open http://" << host << ":" << port << "/ in a browser (Ctrl-C stops)" << std::endl;

    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        // The cockpit first: it lets go of the long-polls the server's
        // workers are waiting in, so the server can stop at once.
        cockpit.stop();
        http.stop();
    });
    bool ok = http.serve();
    // The server ended without a signal (it failed): wake the waiter.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    cockpit.stop();
    std::cout << "Cockpit stopped" << std::endl;
    return ok ? 0 : 1;
}

} // namespace

void add_cockpit_commands(CommandTable& table) {
    table.add("serve", "the browser cockpit: both gauges, the simulated aircraft, controls and plots on http://ADDR:N/",
              [](CLI::App& app) {
                  auto a = std::make_shared<ServeArgs>();
                  server::CockpitConfig& config = a->config;
                  app.add_option("--listen", a->serve.listen, "address to listen on (0.0.0.0: every machine)")
                      ->type_name("ADDR")
                      ->capture_default_str();
                  app.add_option("--port", a->serve.port, "port to serve on (0: any free port)")
                      ->type_name("N")
                      ->check(CLI::Range(0, 65535))
                      ->capture_default_str();
                  add_gauges_option(app, config.gauge_dir);
                  config.data_dir = (layout().data_dir / "navdata").string();
                  config.run_dir = layout().run_dir.string();
                  app.add_option("--data", config.data_dir, "the databases copied into the run folder")
                      ->type_name("DIR")
                      ->capture_default_str();
                  app.add_option("--run-dir", config.run_dir, "the gauges' working folder (created)")
                      ->type_name("DIR")
                      ->capture_default_str();
                  app.add_option_function<std::string>(
                         "--route",
                         [a](const std::string& word) {
                             if (!split_route(word, a->config.departure, a->config.destination))
                                 throw CLI::ValidationError("--route", "takes DEPARTURE-DESTINATION, e.g. KSEA-KPDX");
                         },
                         "the aircraft starts parked at DEP, pointed to DEST")
                      ->type_name("DEP-DEST")
                      ->default_str(config.departure + "-" + config.destination);
                  app.add_option("--fps", config.frames_per_second, "frames a second of the simulation thread")
                      ->type_name("N")
                      ->check(CLI::Range(1, 60))
                      ->capture_default_str();
                  app.add_flag("--paused", config.start_paused, "start with the simulation paused");
                  // A long session's journal holds tens of MB at its default
                  // bound; a small machine may keep less of it (and the soak
                  // sets a small bound to see many start-overs in an hour).
                  app.add_option("--journal-entries", config.journal_entries,
                                 "the most keys, frame runs and file changes a saved session keeps")
                      ->type_name("N")
                      ->check(CLI::Range(size_t{100}, size_t{10'000'000}))
                      ->capture_default_str();
                  app.add_option("--web", a->serve.web_dir, "serve the page from this folder, not the built-in copy")
                      ->type_name("DIR");
#ifdef PANELHOST_SERVER_WITH_FLIGHTGEAR
                  CLI::Option* fg = app.add_option("--flightgear", a->flightgear,
                                 "fly the aircraft in FlightGear, whose property server is HOST:PORT (its state on PORT+1)")
                      ->type_name("HOST:PORT")
                      ->expected(0, 1)
                      ->default_str("127.0.0.1:5401");
                  app.add_flag("--launch", a->launch,
                               "start FlightGear (the c172p in the air at the departure) and stop it on exit");
                  return [a, fg] {
                      if (fg->count() > 0 && a->flightgear.empty()) a->flightgear = fg->get_default_str();
                      return serve_command(*a);
                  };
#else
                  return [a] { return serve_command(*a); };
#endif
              });
}

} // namespace panelhost::cli
