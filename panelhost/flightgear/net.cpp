// The link's two sockets: the property server's TCP connection (data mode:
// "set PATH VALUE" is not answered, "get PATH" is answered by the bare value
// and CR LF) and the UDP socket FlightGear's state lines arrive on.
#include "panelhost/flightgear/flightgear.h"

#include "panelhost/core/panel_host.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace panelhost::flightgear {

namespace {

using Clock = std::chrono::steady_clock;

// Longest answer line taken from the property server.
constexpr size_t MAX_ANSWER = 4096;
// Each connection attempt gets this long, and connect() sleeps this long between failed attempts,
// so one failed round costs up to about 1 s.
constexpr double CONNECT_RETRY_S = 0.5;
// Longest single wait of get() between looks at the cancel flag.
constexpr double CANCEL_CHECK_S = 0.2;

// Rounds to the nearest millisecond, so 0.2 s gives 200. Zero or negative gives 0, which makes
// poll look once without waiting instead of blocking.
int milliseconds(double seconds) { return seconds <= 0 ? 0 : static_cast<int>(seconds * 1000.0 + 0.5); }

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// One TCP connection attempt, bounded by `timeout_s`; -1 when it fails.
int connect_once(const std::string& host, int port, double timeout_s) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // With AF_UNSPEC a name may resolve to several addresses, IPv4 and IPv6 alike; the loop tries
    // them in order until one connects.
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        // The socket is non-blocking so that poll can bound the connect. It stays non-blocking
        // afterwards, which is why send_line() and get() handle EAGAIN.
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // Becoming writable only means the attempt finished. SO_ERROR tells a refused connection
        // from an accepted one. A connect that succeeds at once keeps r at 0.
        if (r != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof err;
            r = poll(&p, 1, milliseconds(timeout_s)) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
                        err == 0
                    ? 0
                    : -1;
        }
        // A failed candidate is closed and fd reset to -1, so the loop goes on to the next
        // address.
        if (r != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        int one = 1;
        // Each command is a short line; without Nagle's delay it leaves at once instead of waiting
        // to be merged with the next.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

} // namespace

// ---------------------------------------------------------------------------
// Property server

PropertyClient::~PropertyClient() { close(); }

void PropertyClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // A partial answer from an old connection must not be taken as the answer to a get on the new
    // one.
    pending_.clear();
}

bool PropertyClient::connect(const std::string& host, int port, double timeout_s) {
    close();
    auto start = Clock::now();
    // The loop is do-while, so at least one attempt is made even when timeout_s is zero or
    // cancellation is already set.
    do {
        fd_ = connect_once(host, port, CONNECT_RETRY_S);
        if (fd_ >= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds(CONNECT_RETRY_S)));
    } while (seconds_since(start) < timeout_s && !cancelled());
    if (fd_ < 0) return false;
    // Must come before any get(): only in data mode does the server answer with the bare value
    // line that get() expects.
    send_line("data");
    return true;
}

void PropertyClient::send_line(const std::string& line) {
    if (fd_ < 0) throw HostError("FlightGear's property server: not connected");
    std::string data = line + "\r\n";
    size_t done = 0;
    auto start = Clock::now();
    while (done < data.size()) {
        // MSG_NOSIGNAL makes a closed peer return an error rather than raise SIGPIPE, which would
        // end the host.
        ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // A full send buffer is waited on in 100 ms polls, up to 5 s from the start of the line.
        // After that, or on any other error, the connection counts as closed.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && seconds_since(start) < 5.0) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        close();
        throw HostError("FlightGear's property server closed the connection");
    }
}

void PropertyClient::set(const std::string& path, const std::string& value) { send_line("set " + path + " " + value); }

std::string PropertyClient::get(const std::string& path, double timeout_s) {
    send_line("get " + path);
    auto start = Clock::now();
    for (;;) {
        // set lines get no answer, so the first complete line in pending_ answers this get.
        // Trailing CR and spaces are stripped, so "true\r\n" becomes "true".
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string answer = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
            return answer;
        }
        // This check is reached only when no line end has arrived yet.
        if (pending_.size() > MAX_ANSWER) {
            close();
            throw HostError("FlightGear's property server: answer too long for " + path);
        }
        double left = timeout_s - seconds_since(start);
        if (cancelled()) {
            close();
            throw HostError("cancelled while waiting for FlightGear's property server");
        }
        if (left <= 0) {
            close();
            throw HostError("FlightGear's property server did not answer within " + std::to_string(static_cast<int>(timeout_s)) +
                            " s (get " + path + ")");
        }
        pollfd p{fd_, POLLIN, 0};
        // The wait is capped so the cancel flag and the deadline are looked at again at least
        // every 0.2 s. A poll that times out just loops.
        if (poll(&p, 1, milliseconds(std::min(left, CANCEL_CHECK_S))) != 1) continue;
        char buf[512];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // recv returning 0 means the peer closed. EAGAIN and EINTR are retried on the next pass.
        if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) {
            close();
            throw HostError("FlightGear's property server closed the connection");
        }
        if (n > 0) pending_.append(buf, static_cast<size_t>(n));
    }
}

// ---------------------------------------------------------------------------
// State stream

StateReceiver::~StateReceiver() {
    if (fd_ >= 0) ::close(fd_);
}

int StateReceiver::listen(const std::string& address, int port) {
    // Listening again replaces the earlier socket.
    if (fd_ >= 0) ::close(fd_);
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (fd_ < 0 || inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // errno is read before close(), which may change it.
        std::string why = std::strerror(errno);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        throw HostError("cannot listen for FlightGear's state on " + address + ":" + std::to_string(port) + ": " + why);
    }
    socklen_t len = sizeof a;
    // With port 0 the kernel picks a free port; getsockname reads back which one, and Link passes
    // that port on to FlightGear.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    return port_;
}

bool StateReceiver::receive(Sample* out, double timeout_s) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // After the first datagram arrives, every waiting one is read without blocking. *out ends up
    // holding the last that parses, so older samples are dropped. If none parse, *out is left
    // unchanged and false is returned.
    if (poll(&p, 1, milliseconds(timeout_s)) != 1) return false;
    bool got = false;
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(fd_, buf, sizeof buf - 1, 0);
        if (n < 0) break;   // nothing more waiting
        Sample s;
        if (parse_sample(std::string(buf, static_cast<size_t>(n)), &s)) {
            *out = s;
            got = true;
        }
    }
    return got;
}

} // namespace panelhost::flightgear
