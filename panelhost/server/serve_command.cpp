// `panelhost serve`: the browser cockpit.
//
//   panelhost serve [--listen ADDR] [--port N] [--gauges DIR] [--data DIR]
//                   [--run-dir DIR] [--route DEP-DEST] [--fps N] [--paused]
//                   [--web DIR]
//
// Copies the databases (--data, default the sample databases of the source
// tree) into the run folder (--run-dir, default cockpit-run in the build
// tree), loads Corvane and Pelorin2 there with the aircraft parked at the
// route's departure, and serves the cockpit on ADDR:N (127.0.0.1:8080; port 0
// picks a free one). It prints the address to open, then serves until it gets
// SIGINT or SIGTERM.
#include "panelhost/cli/commands.h"
#include "panelhost/server/cockpit.h"
#include "panelhost/server/http_server.h"

#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;

namespace panelhost::cli {

namespace {

int number_option(std::vector<std::string>& args, const std::string& name, int fallback, int lo, int hi) {
    std::string text;
    if (!take_option(args, name, text)) return fallback;
    try {
        size_t used = 0;
        int v = std::stoi(text, &used);
        if (used == text.size() && v >= lo && v <= hi) return v;
    } catch (...) {
    }
    throw UsageError(name + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi));
}

int serve_command(std::vector<std::string> args) {
    server::CockpitConfig config;
    server::ServeOptions serve;
    config.gauge_dir = default_gauge_dir();
    config.data_dir = (fs::path(PANELHOST_SOURCE_DIR) / "data" / "navdata").string();
    config.run_dir = (fs::path(config.gauge_dir).parent_path() / "cockpit-run").string();
    take_option(args, "--gauges", config.gauge_dir);
    take_option(args, "--data", config.data_dir);
    take_option(args, "--run-dir", config.run_dir);
    take_option(args, "--listen", serve.listen);
    take_option(args, "--web", serve.web_dir);
    serve.port = number_option(args, "--port", serve.port, 0, 65535);
    config.frames_per_second = number_option(args, "--fps", config.frames_per_second, 1, 60);
    config.start_paused = take_flag(args, "--paused");
    std::string route;
    if (take_option(args, "--route", route)) {
        auto dash = route.find('-');
        if (dash == std::string::npos || dash == 0 || dash + 1 == route.size())
            throw UsageError("--route takes DEPARTURE-DESTINATION, e.g. KSEA-KPDX");
        config.departure = route.substr(0, dash);
        config.destination = route.substr(dash + 1);
    }
    if (!args.empty()) throw UsageError("unknown argument " + args[0]);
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
    table.add({"serve",
               "serve [--listen ADDR] [--port N] [--gauges DIR] [--data DIR] [--run-dir DIR] [--route DEP-DEST] "
               "[--fps N] [--paused] [--web DIR]",
               "the browser cockpit: both gauges, the simulated aircraft, controls and plots on http://ADDR:N/",
               serve_command});
}

} // namespace panelhost::cli
