// Routes of the cockpit's web server (cpp-httplib); see http_server.h.
#include "panelhost/server/http_server.h"

#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;

namespace panelhost::server {

namespace {

// Long-polls hold a worker each; a browser opens up to six connections.
constexpr size_t WORKER_THREADS = 16;

// Where Debian's font packages put the two faces the gauges name.
struct FontFile {
    const char* name;                      // as served under /fonts/
    std::vector<const char*> candidates;   // absolute paths, first found wins
};
const std::vector<FontFile>& font_files() {
    static const std::vector<FontFile> fonts = {
        {"ocr-a.ttf", {"/usr/share/fonts/truetype/ocr-a/OCRA.ttf"}},
        {"mono-bold.ttf",
         {"/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf",
          "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
          "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"}},
    };
    return fonts;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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
    return "application/octet-stream";
}

void send_json(httplib::Response& res, const json& body, int status = 200) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), "application/json");
}

void bad_request(httplib::Response& res, const std::string& error) {
    send_json(res, {{"ok", false}, {"error", error}}, 400);
}

// A JSON object from a request body, or nothing (400 already sent).
std::optional<json> body_object(const httplib::Request& req, httplib::Response& res) {
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        bad_request(res, "the body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

// A non-negative integer query parameter, or the default; nothing on a bad one.
std::optional<uint64_t> number_param(const httplib::Request& req, const char* name, uint64_t fallback) {
    if (!req.has_param(name)) return fallback;
    const std::string v = req.get_param_value(name);
    if (v.empty() || v.size() > 19 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoull(v);
}

} // namespace

struct HttpServer::Impl {
    Cockpit& cockpit;
    ServeOptions options;
    httplib::Server server;
    bool bound = false;

    Impl(Cockpit& c, ServeOptions o) : cockpit(c), options(std::move(o)) {}
    void routes();
    void serve_page_file(const std::string& path, httplib::Response& res);
};

void HttpServer::Impl::serve_page_file(const std::string& path, httplib::Response& res) {
    if (!options.web_dir.empty()) {
        // Development: the page's files straight from the source folder.
        std::string name = path.substr(1);
        if (name.find("..") == std::string::npos && name.find('/') == std::string::npos) {
            if (auto text = read_file(fs::path(options.web_dir) / name)) {
                res.set_header("Cache-Control", "no-cache");
                res.set_content(*text, content_type_of(path));
                return;
            }
        }
    }
    if (const WebAsset* a = find_web_asset(path)) {
        res.set_header("Cache-Control", "no-cache");
        res.set_content(reinterpret_cast<const char*>(a->data), a->size, a->content_type);
        return;
    }
    res.status = 404;
    res.set_content("not found\n", "text/plain");
}

void HttpServer::Impl::routes() {
    server.Get("/", [this](const httplib::Request&, httplib::Response& res) { serve_page_file("/index.html", res); });
    server.Get(R"(/([a-z_-]+\.(html|js|css|svg|png)))", [this](const httplib::Request& req, httplib::Response& res) {
        serve_page_file(req.path, res);
    });

    server.Get(R"(/fonts/([a-z-]+\.ttf))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        for (const FontFile& f : font_files()) {
            if (name != f.name) continue;
            std::vector<fs::path> paths;
            if (!options.font_dir.empty()) paths.push_back(fs::path(options.font_dir) / name);
            for (const char* c : f.candidates) paths.emplace_back(c);
            for (const auto& p : paths) {
                if (auto bytes = read_file(p)) {
                    res.set_header("Cache-Control", "max-age=3600");
                    res.set_content(*bytes, "font/ttf");
                    return;
                }
            }
        }
        res.status = 404;
        res.set_content("no such font\n", "text/plain");
    });

    server.Get(R"(/bitmaps/(\d{1,3})/(\d{1,6})\.png)", [this](const httplib::Request& req, httplib::Response& res) {
        int gauge = std::stoi(req.matches[1]);
        int id = std::stoi(req.matches[2]);
        if (auto png = cockpit.bitmap_png(gauge, id)) {
            res.set_header("Cache-Control", "no-cache");
            res.set_content(*png, "image/png");
        } else {
            res.status = 404;
            res.set_content("no such bitmap\n", "text/plain");
        }
    });

    server.Get(R"(/gauges/(\d{1,3})/frame\.png)", [this](const httplib::Request& req, httplib::Response& res) {
        if (auto png = cockpit.frame_png(std::stoi(req.matches[1]))) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(*png, "image/png");
        } else {
            res.status = 404;
            res.set_content(Cockpit::has_renderer() ? "no such gauge\n" : "built without the renderer\n",
                            "text/plain");
        }
    });

    server.Get("/api/state", [this](const httplib::Request& req, httplib::Response& res) {
        auto after = number_param(req, "after", 0);
        auto wait = number_param(req, "wait", 0);
        auto events_from = number_param(req, "events_from", 0);
        auto track_from = number_param(req, "track_from", 0);
        if (!after || !wait || !events_from || !track_from)
            return bad_request(res, "after, wait, events_from and track_from are whole numbers");
        // Without `after` the current snapshot comes at once.
        auto ms = req.has_param("after") ? std::min<uint64_t>(req.has_param("wait") ? *wait : MAX_STATE_WAIT_MS,
                                                              MAX_STATE_WAIT_MS)
                                         : 0;
        send_json(res, cockpit.state(*after, std::chrono::milliseconds(ms), *events_from, *track_from));
    });

    server.Get("/api/screen", [this](const httplib::Request&, httplib::Response& res) {
        send_json(res, cockpit.screen());
    });

    server.Post("/api/click", [this](const httplib::Request& req, httplib::Response& res) {
        auto body = body_object(req, res);
        if (!body) return;
        const json& b = *body;
        for (const char* k : {"gauge", "x", "y"})
            if (!b.contains(k) || !b[k].is_number_integer()) return bad_request(res, "gauge, x and y are integers");
        json r = cockpit.click(b["gauge"].get<int>(), b["x"].get<int>(), b["y"].get<int>());
        send_json(res, r, r.value("ok", false) ? 200 : 400);
    });

    server.Post("/api/key", [this](const httplib::Request& req, httplib::Response& res) {
        auto body = body_object(req, res);
        if (!body) return;
        if (!body->contains("key") || !(*body)["key"].is_string()) return bad_request(res, "key is a text");
        json r = cockpit.press((*body)["key"].get<std::string>());
        send_json(res, r, r.value("ok", false) ? 200 : 400);
    });

    server.Post("/api/control", [this](const httplib::Request& req, httplib::Response& res) {
        auto body = body_object(req, res);
        if (!body) return;
        json r = cockpit.control(*body);
        send_json(res, r, r.value("ok", false) ? 200 : 400);
    });

    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "internal error";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        send_json(res, {{"ok", false}, {"error", what}}, 500);
    });
}

HttpServer::HttpServer(Cockpit& cockpit, ServeOptions options)
    : impl_(std::make_unique<Impl>(cockpit, std::move(options))) {
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(WORKER_THREADS); };
    // Small answers go out at once: with Nagle's algorithm a response written
    // in two pieces waits for the client's delayed acknowledgement (tens of
    // milliseconds on every click).
    impl_->server.set_tcp_nodelay(true);
    // Address reuse lets the cockpit restart at once on its port, but no
    // port sharing (the library's default sets SO_REUSEPORT too): a second
    // cockpit started on a port in use must fail, not take half the requests.
    impl_->server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
    });
    impl_->routes();
}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bind() {
    int port = 0;
    if (impl_->options.port == 0)
        port = impl_->server.bind_to_any_port(impl_->options.listen);
    else if (impl_->server.bind_to_port(impl_->options.listen, impl_->options.port))
        port = impl_->options.port;
    else
        port = -1;
    if (port <= 0)
        throw std::runtime_error("cannot listen on " + impl_->options.listen + ":" +
                                 std::to_string(impl_->options.port) +
                                 " (in use by another program? --port N chooses another)");
    impl_->bound = true;
    return port;
}

bool HttpServer::serve() { return impl_->server.listen_after_bind(); }

void HttpServer::stop() {
    if (impl_->server.is_running()) impl_->server.stop();
}

} // namespace panelhost::server
