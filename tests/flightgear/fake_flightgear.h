// A FlightGear stand-in on loopback sockets for the link's tests: its
// property server and its state stream, with a line as FlightGear sends it.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace flightgear_test {

// A line as FlightGear 2020.3 sent it for the c172p over Honolulu, values in
// the protocol's order (a piston engine: N1 and N2 empty).
inline const std::string FLIGHTGEAR_LINE =
    "31.617,83356,8.00,21.3018608,-157.8898926,2451.8,-0.2,5.54,356.04,3.65,74.17,77.57,81.82,2.978,0,174.3,4.3,"
    "9.49,5.350,5.250,21.500,21.000,6.020,,,1365.1,5.984,0.750,1.000,0,6.5";

// A property server that keeps the sets and answers every get with "true"
// (the flight model's readiness with "false" until `ready`), and a state
// sender of FLIGHTGEAR_LINE, 20 lines a second once ready, that can pause.
class FakeFlightGear {
public:
    FakeFlightGear() {
        listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
        property_port = ntohs(a.sin_port);
        ::listen(listen_fd_, 4);
        // The state port: a free one found by binding and letting go.
        int u = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in b{};
        b.sin_family = AF_INET;
        b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(u, reinterpret_cast<sockaddr*>(&b), sizeof b);
        len = sizeof b;
        getsockname(u, reinterpret_cast<sockaddr*>(&b), &len);
        state_port = ntohs(b.sin_port);
        close(u);
        server_ = std::thread([this] { serve(); });
        sender_ = std::thread([this] { send_state(); });
    }
    ~FakeFlightGear() {
        stop_ = true;
        shutdown(listen_fd_, SHUT_RDWR);
        server_.join();
        sender_.join();
        close(listen_fd_);
    }
    std::vector<std::string> sets() {
        std::lock_guard<std::mutex> l(m_);
        return sets_;
    }

    int property_port = 0;
    int state_port = 0;
    std::atomic<bool> sending{true};
    std::atomic<bool> ready{true};

private:
    void serve() {
        while (!stop_) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            int fd = accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) return;
            std::string buf;
            while (!stop_) {
                pollfd q{fd, POLLIN, 0};
                if (poll(&q, 1, 50) != 1) continue;
                char c[512];
                ssize_t n = recv(fd, c, sizeof c, 0);
                if (n <= 0) break;
                buf.append(c, static_cast<size_t>(n));
                for (size_t end; (end = buf.find("\r\n")) != std::string::npos; buf.erase(0, end + 2)) {
                    std::string line = buf.substr(0, end);
                    if (line.rfind("get ", 0) == 0) {
                        bool waiting = line == "get /sim/fdm-initialized" && !ready;
                        send(fd, waiting ? "false\r\n" : "true\r\n", waiting ? 7 : 6, MSG_NOSIGNAL);
                    }
                    if (line.rfind("set ", 0) == 0) {
                        std::lock_guard<std::mutex> l(m_);
                        sets_.push_back(line.substr(4));
                    }
                }
            }
            close(fd);
        }
    }
    void send_state() {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(state_port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string line = FLIGHTGEAR_LINE + "\n";
        while (!stop_) {
            if (sending && ready)
                sendto(fd, line.data(), line.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        close(fd);
    }

    int listen_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::vector<std::string> sets_;
    std::thread server_, sender_;
};

} // namespace flightgear_test
