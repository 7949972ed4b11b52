// The cockpit's web server: cpp-httplib carries each request either to a
// file of the page or to the cockpit's routes; see http_server.h.
#include "panelhost/server/http_server.h"

#include <httplib.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace panelhost::server {

namespace {

// Every open connection holds a worker of the pool: a long-poll while it
// waits (up to 25 s), a kept-alive connection while it waits for its next
// request (up to 5 s). Requests beyond the workers queue behind them: in a
// pool of 16, the long-polls of 20 pages on a paused cockpit kept a key
// waiting 23 s. Half the workers may hold waiting long-polls; a page beyond
// them gets its long-poll back within a second and asks again (ApiOptions).
constexpr size_t WORKER_THREADS = 64;
constexpr int MAX_WAITING_POLLS = WORKER_THREADS / 2;

ApiOptions bounded_polls(ApiOptions o) {
    if (o.max_waiting_polls <= 0) o.max_waiting_polls = MAX_WAITING_POLLS;
    return o;
}

// The page's own files: a name in the top folder.
const std::regex PAGE_FILE(R"(/([a-z_-]+\.(html|js|css|svg|png|json|webmanifest))?)");

const char* content_type_of(const std::string& path) {
    auto ends = [&](const char* ext) {
        std::string e(ext);
        return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".png")) return "image/png";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".json")) return "application/json";
    if (ends(".webmanifest")) return "application/manifest+json";
    return "application/octet-stream";
}

// A file of the page, or nothing when there is no such file.
std::optional<ApiResponse> page_file(const ServeOptions& options, std::string path) {
    if (path == "/") path = "/index.html";
    if (!options.web_dir.empty()) {
        // Development: the page's files straight from the source folder.
        if (auto text = read_whole_file(fs::path(options.web_dir) / path.substr(1)))
            return ApiResponse{200, content_type_of(path), std::move(*text), {{"Cache-Control", "no-cache"}}};
    }
    if (const WebAsset* a = find_web_asset(path))
        return ApiResponse{200, a->content_type, std::string(reinterpret_cast<const char*>(a->data), a->size),
                           {{"Cache-Control", "no-cache"}}};
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------

struct HttpServer::Impl {
    CockpitApi api;
    ServeOptions options;
    httplib::Server server;

    Impl(Cockpit& c, const ServeOptions& o) : api(c, bounded_polls(o.api)), options(o) {}

    void carry(const httplib::Request& req, httplib::Response& res) const {
        std::optional<ApiResponse> file;
        if (req.method == "GET" && std::regex_match(req.path, PAGE_FILE)) file = page_file(options, req.path);
        ApiResponse answer = file ? std::move(*file)
                                  : api.handle({req.method, req.path, {req.params.begin(), req.params.end()}, req.body});
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) res.set_header(name, value);
        res.set_content(std::move(answer.body), answer.content_type);
    }
};

HttpServer::HttpServer(Cockpit& cockpit, ServeOptions options) : impl_(std::make_unique<Impl>(cockpit, options)) {
    httplib::Server& server = impl_->server;
    server.new_task_queue = [] { return new httplib::ThreadPool(WORKER_THREADS); };
    // Small answers go out at once: with Nagle's algorithm a response written
    // in two pieces waits for the client's delayed acknowledgement (tens of
    // milliseconds on every click).
    server.set_tcp_nodelay(true);
    // Address reuse lets the cockpit restart at once on its port, but no
    // port sharing (the library's default sets SO_REUSEPORT too): a second
    // cockpit started on a port in use must fail, not take half the requests.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
    });
    auto carry = [this](const httplib::Request& req, httplib::Response& res) { impl_->carry(req, res); };
    server.Get(".*", carry);
    server.Post(".*", carry);
}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bind() {
    const ServeOptions& o = impl_->options;
    int port = 0;
    if (o.port == 0)
        port = impl_->server.bind_to_any_port(o.listen);
    else if (impl_->server.bind_to_port(o.listen, o.port))
        port = o.port;
    else
        port = -1;
    if (port <= 0)
        throw std::runtime_error("cannot listen on " + o.listen + ":" + std::to_string(o.port) +
                                 " (in use by another program? --port N chooses another)");
    return port;
}

bool HttpServer::serve() { return impl_->server.listen_after_bind(); }

void HttpServer::stop() {
    if (impl_->server.is_running()) impl_->server.stop();
}

} // namespace panelhost::server
