// `panelhost serve` as a child process, for what tests the cockpit from the
// outside as a browser reaches it (the kill test, bench/cockpit_soak): started
// on a free port with its output in a log file, ready once it prints the
// address to open.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace serve_process {

struct Server {
    pid_t pid = -1;
    int port = 0;
};

// Runs `program serve --port 0 ARGS...`, its output and errors into `log`
// (replaced), and waits until it serves. Throws std::runtime_error (naming
// the log) when it ends first or does not serve within `timeout`; it is then
// killed.
inline Server start(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& log,
                    std::chrono::seconds timeout = std::chrono::seconds(120)) {
    std::vector<std::string> words = {program, "serve", "--port", "0"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    Server s;
    int rc = posix_spawn(&s.pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) throw std::runtime_error(program + ": cannot start: " + std::strerror(rc));

    // "Open http://127.0.0.1:PORT/ in a browser": printed once it serves.
    const std::regex open_line(R"(Open http://[^ ]*:(\d+)/)");
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, open_line)) {
                s.port = std::stoi(m[1]);
                return s;
            }
        }
        int status = 0;
        if (waitpid(s.pid, &status, WNOHANG) == s.pid)
            throw std::runtime_error("panelhost serve ended before it served (see " + log.string() + ")");
        if (std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
    throw std::runtime_error("panelhost serve did not serve in time (see " + log.string() + ")");
}

// SIGKILL, and the process reaped.
inline void kill_now(Server& s) {
    if (s.pid <= 0) return;
    kill(s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
    s.pid = -1;
}

// SIGTERM, as Ctrl-C stops it; its wait status, or -1 when it did not end
// within `timeout` (it is then killed).
inline int stop(Server& s, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    if (s.pid <= 0) return -1;
    kill(s.pid, SIGTERM);
    int status = 0;
    for (auto until = std::chrono::steady_clock::now() + timeout; waitpid(s.pid, &status, WNOHANG) != s.pid;) {
        if (std::chrono::steady_clock::now() > until) {
            kill_now(s);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    s.pid = -1;
    return status;
}

} // namespace serve_process
