// Starting and stopping fgfs. FlightGear runs in its own process group (with
// xvfb-run's X server when there is no display), so stopping it ends every
// process it brought; its output goes to RUN_DIR/fgfs.log, its home (the
// settings it saves, its own log) to RUN_DIR/home, our protocol file to
// RUN_DIR/data/Protocol.
//
// A fresh home makes FlightGear build its navigation cache (a database of
// about 170 MB) before anything else: minutes on a busy machine. The cache
// is therefore kept between runs in the user's cache folder
// ($XDG_CACHE_HOME or ~/.cache, panelhost/) and copied into each new home;
// a copy per run keeps two FlightGears from sharing one.
//
// FlightGear must not outlive the panel host, however the host ends (Ctrl-C
// reaches only the host's own process group; a crash runs no destructor). A
// small guardian process, forked with FlightGear, waits on a pipe whose
// writing end only the host holds: when the host is gone the pipe reads as
// closed and the guardian stops FlightGear's group.
#include "panelhost/flightgear/flightgear.h"

#include "panelhost/core/panel_host.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace panelhost::flightgear {

namespace {

namespace fs = std::filesystem;

constexpr double STOP_GRACE_S = 10.0;
constexpr const char* NAVDATA_CACHE = "navdata_2020_3.cache";
// Small, and only as deep as FlightGear needs to start.
constexpr const char* XVFB_SCREEN = "-screen 0 640x480x24";

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// A program on PATH, or in /usr/games where Debian puts fgfs; "" when absent.
std::string find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/games";
    size_t start = 0;
    while (start <= path.size()) {
        size_t colon = path.find(':', start);
        std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

// Where the navigation cache is kept between runs; empty when there is no
// home to keep it in.
fs::path kept_cache() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    fs::path base = xdg && *xdg ? fs::path(xdg) : home && *home ? fs::path(home) / ".cache" : fs::path();
    return base.empty() ? base : base / "panelhost" / NAVDATA_CACHE;
}

// A TCP port nobody listens on now (FlightGear takes it a moment later).
int free_tcp_port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    if (port < 0) throw HostError("no free port for FlightGear's property server");
    return port;
}

} // namespace

std::vector<std::string> Launcher::command_line(const LaunchOptions& o, const std::string& data_dir, int state_port,
                                                int property_port, bool under_xvfb) {
    std::vector<std::string> c;
    if (under_xvfb) c = {"xvfb-run", "-a", "-s", XVFB_SCREEN};
    const AircraftProfile* profile = find_profile(o.aircraft);
    // A margin over the cruise speed for the first seconds.
    constexpr double START_MARGIN_KT = 15;
    double speed = o.airspeed_kt > 0 ? o.airspeed_kt : (profile ? profile->cruise_kt : 100.0) + START_MARGIN_KT;
    std::vector<std::string> fg = {
        o.fgfs,
        "--data=" + data_dir,
        "--aircraft=" + o.aircraft,
        "--lat=" + fixed(o.lat_deg, 6),
        "--lon=" + fixed(o.lon_deg, 6),
        "--altitude=" + fixed(o.altitude_ft, 0),
        "--heading=" + fixed(o.heading_true_deg, 1),
        "--vc=" + fixed(speed, 0),
        "--in-air",
        "--speed=" + fixed(o.speed_up, 0),
        // Clean and at full power from the first frame: the c172p's in-air
        // start has its flaps out and the throttle back, and loses its speed
        // before the link's settings arrive.
        "--prop:/controls/flight/flaps=0",
        "--prop:/controls/engines/current-engine/throttle=1",
        // The generic autopilot: heading, vertical speed and altitude holds
        // and an autothrottle, for any aircraft.
        "--prop:/sim/systems/autopilot[0]/path=Aircraft/Generic/generic-autopilot.xml",
        "--prop:/sim/systems/autopilot[1]/path=Aircraft/Generic/generic-autopilot-helper.xml",
        "--telnet=" + std::to_string(property_port),
        "--generic=socket,out,20,127.0.0.1," + std::to_string(state_port) + ",udp," + PROTOCOL_NAME,
        // Nothing drawn, heard or fetched: a small window, no scenery
        // detail, no sound, AI traffic or network.
        "--geometry=320x240",
        "--prop:/sim/rendering/draw-mask/terrain=false",
        "--prop:/sim/rendering/draw-mask/models=false",
        "--prop:/sim/rendering/draw-mask/aircraft=false",
        "--prop:/sim/rendering/draw-mask/clouds=false",
        "--prop:/sim/rendering/shaders/quality-level=0",
        "--prop:/sim/frame-rate-throttle-hz=20",
        "--disable-splash-screen", "--disable-hud", "--disable-panel",
        "--disable-clouds", "--disable-clouds3d", "--fog-fastest",
        "--disable-random-objects", "--disable-random-vegetation", "--disable-random-buildings",
        "--disable-sound", "--disable-ai-traffic", "--disable-ai-models",
        "--disable-terrasync", "--disable-real-weather-fetch", "--disable-fgcom",
        "--disable-save-on-exit", "--disable-freeze",
    };
    c.insert(c.end(), fg.begin(), fg.end());
    return c;
}

int Launcher::start(const LaunchOptions& options, int state_port) {
    stop();
    fs::path run = options.run_dir.empty() ? fs::current_path() / "flightgear-run" : fs::absolute(options.run_dir);
    std::error_code ec;
    fs::create_directories(run / "home", ec);
    std::string data = (run / "data").string();
    write_protocol(data);

    LaunchOptions o = options;
    o.fgfs = find_program(options.fgfs);
    if (o.fgfs.empty())
        throw HostError("FlightGear (" + options.fgfs + ") is not installed: apt-get install flightgear flightgear-data-base");
    const char* display = std::getenv("DISPLAY");
    bool xvfb = !display || !*display;
    if (xvfb && find_program("xvfb-run").empty())
        throw HostError("no X display and no xvfb-run to give FlightGear one: apt-get install xvfb xauth");
    int property_port = free_tcp_port();
    std::vector<std::string> args = command_line(o, data, state_port, property_port, xvfb);
    if (xvfb) args[0] = find_program("xvfb-run");

    log_ = (run / "fgfs.log").string();
    int log_fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log_fd < 0) throw HostError("cannot write " + log_);
    std::string home = (run / "home").string();
    home_ = home;
    if (fs::path kept = kept_cache(); !kept.empty() && fs::exists(kept, ec) && !fs::exists(run / "home" / NAVDATA_CACHE, ec))
        fs::copy_file(kept, run / "home" / NAVDATA_CACHE, ec);

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment is made before the fork: the host has other threads
    // (the cockpit's), and between fork and exec the child may only make
    // calls that take no lock, which setenv does not promise.
    std::vector<std::string> env = {
        "FG_HOME=" + home,
        // FlightGear asks D-Bus to keep the screen saver off; without a
        // session bus that is a warning, which must not end the program.
        "DBUS_FATAL_WARNINGS=0",
        // Software rendering on one thread: nothing is drawn worth more.
        "LP_NUM_THREADS=1",
    };
    for (char** e = environ; *e; ++e) {
        std::string_view kv = *e;
        bool replaced = false;
        for (const std::string& own : env) replaced |= kv.substr(0, kv.find('=') + 1) == own.substr(0, own.find('=') + 1);
        if (!replaced) env.emplace_back(kv);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    static const char EXEC_FAILED[] = "cannot run FlightGear's program\n";
    pid_t pid = fork();
    if (pid < 0) {
        close(log_fd);
        throw HostError(std::string("cannot start FlightGear: ") + std::strerror(errno));
    }
    if (pid == 0) {
        setpgid(0, 0);
        dup2(log_fd, STDOUT_FILENO);
        dup2(log_fd, STDERR_FILENO);
        int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
        execve(argv[0], argv.data(), envp.data());
        ssize_t ignored = write(STDERR_FILENO, EXEC_FAILED, sizeof EXEC_FAILED - 1);
        (void)ignored;
        _exit(127);
    }
    close(log_fd);
    setpgid(pid, pid);
    pid_ = pid;
    start_guardian();
    return property_port;
}

void Launcher::start_guardian() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;   // stop() still works while the host lives
    pid_t group = pid_;
    pid_t g = fork();
    if (g == 0) {
        // Out of the host's process group, deaf to the signals that end the
        // host (Ctrl-C reaches the whole foreground group): it acts only on
        // the closed pipe.
        setpgid(0, 0);
        signal(SIGINT, SIG_IGN);
        signal(SIGTERM, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        close(fds[1]);
        char c;
        while (read(fds[0], &c, 1) < 0 && errno == EINTR) {
        }
        kill(-group, SIGTERM);
        sleep(static_cast<unsigned>(STOP_GRACE_S));
        kill(-group, SIGKILL);
        _exit(0);
    }
    close(fds[0]);
    if (g < 0) {
        close(fds[1]);
        return;
    }
    guardian_ = g;
    guardian_pipe_ = fds[1];
}

void Launcher::keep_navdata_cache() const {
    fs::path kept = kept_cache();
    fs::path made = fs::path(home_) / NAVDATA_CACHE;
    std::error_code ec;
    if (kept.empty() || home_.empty() || !fs::exists(made, ec) || fs::exists(kept, ec)) return;
    fs::create_directories(kept.parent_path(), ec);
    fs::path part = kept;
    part += ".part";
    if (fs::copy_file(made, part, fs::copy_options::overwrite_existing, ec)) fs::rename(part, kept, ec);
}

bool Launcher::running() const {
    if (pid_ <= 0) return false;
    return waitpid(pid_, nullptr, WNOHANG) == 0;
}

void Launcher::stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    auto start = std::chrono::steady_clock::now();
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(STOP_GRACE_S)) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Whatever of the group outlived its leader (xvfb-run's X server).
    kill(-pid_, SIGKILL);
    pid_ = -1;
    if (guardian_ > 0) {
        kill(guardian_, SIGKILL);
        waitpid(guardian_, nullptr, 0);
        close(guardian_pipe_);
    }
    guardian_ = -1;
    guardian_pipe_ = -1;
}

} // namespace panelhost::flightgear
