// Routes of the cockpit's web server, and the HTTP server (cpp-httplib) that
// carries requests to them; see http_server.h.
#include "panelhost/server/http_server.h"
#include "panelhost/server/plans_api.h"

#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;
using nlohmann::json;

namespace panelhost::server {

namespace {

// Long-polls hold a worker each; a browser opens up to six connections.
constexpr size_t WORKER_THREADS = 16;

// Points in one answer of /api/navaids at most (the more important kinds
// are kept); a map that wants fixes over a wide area asks for fewer kinds.
constexpr size_t MAX_NAVAIDS_PER_ANSWER = 5000;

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

ApiResponse json_answer(const json& body, int status = 200) {
    // Texts may quote bytes of a file or request that are not UTF-8; they
    // are replaced rather than failing the answer.
    return {status, "application/json", body.dump(-1, ' ', false, json::error_handler_t::replace),
            {{"Cache-Control", "no-store"}}};
}

ApiResponse bad_request(const std::string& error) { return json_answer({{"ok", false}, {"error", error}}, 400); }

// A command's answer: 400 when it was refused.
ApiResponse command_answer(const json& r) { return json_answer(r, r.value("ok", false) ? 200 : 400); }

ApiResponse not_found(const char* what) { return {404, "text/plain", what, {}}; }

ApiResponse bytes_answer(std::string bytes, const char* content_type, const char* cache) {
    return {200, content_type, std::move(bytes), {{"Cache-Control", cache}}};
}

std::optional<std::string> param(const ApiRequest& req, const char* name) {
    auto it = req.params.find(name);
    if (it == req.params.end()) return std::nullopt;
    return it->second;
}

// A non-negative integer query parameter, or the default; nothing on a bad one.
std::optional<uint64_t> number_param(const ApiRequest& req, const char* name, uint64_t fallback) {
    auto v = param(req, name);
    if (!v) return fallback;
    if (v->empty() || v->size() > 19 || !std::all_of(v->begin(), v->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoull(*v);
}

// A JSON object from a request body, or nothing.
std::optional<json> body_object(const ApiRequest& req) {
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return std::nullopt;
    return body;
}

} // namespace

struct CockpitApi::Impl {
    using Handler = std::function<ApiResponse(const ApiRequest&, const std::smatch&)>;
    struct Route {
        const char* method;
        std::regex path;      // the whole path must match
        Handler handler;
    };

    Cockpit& cockpit;
    ServeOptions options;
    std::vector<Route> routes;

    Impl(Cockpit& c, ServeOptions o);
    ApiResponse page_file(const std::string& path) const;
    ApiResponse font(const std::string& name) const;
    ApiResponse state(const ApiRequest& req) const;
    ApiResponse click(const ApiRequest& req) const;
    ApiResponse key(const ApiRequest& req) const;
    ApiResponse control(const ApiRequest& req) const;
    ApiResponse navaids(const ApiRequest& req) const;
};

CockpitApi::Impl::Impl(Cockpit& c, ServeOptions o) : cockpit(c), options(std::move(o)) {
    auto route = [this](const char* method, const char* pattern, Handler h) {
        routes.push_back({method, std::regex(pattern), std::move(h)});
    };
    route("GET", "/", [this](auto&, auto&) { return page_file("/index.html"); });
    route("GET", R"(/([a-z_-]+\.(html|js|css|svg|png)))", [this](auto& req, auto&) { return page_file(req.path); });
    route("GET", R"(/fonts/([a-z-]+\.ttf))", [this](auto&, auto& m) { return font(m[1]); });
    route("GET", R"(/bitmaps/(\d{1,3})/(\d{1,6})\.png)", [this](auto&, auto& m) {
        auto png = cockpit.bitmap_png(std::stoi(m[1]), std::stoi(m[2]));
        return png ? bytes_answer(std::move(*png), "image/png", "no-cache") : not_found("no such bitmap\n");
    });
    route("GET", R"(/gauges/(\d{1,3})/frame\.png)", [this](auto&, auto& m) {
        auto png = cockpit.frame_png(std::stoi(m[1]));
        if (png) return bytes_answer(std::move(*png), "image/png", "no-store");
        return not_found(Cockpit::has_renderer() ? "no such gauge\n" : "built without the renderer\n");
    });
    route("GET", "/api/state", [this](auto& req, auto&) { return state(req); });
    route("GET", "/api/screen", [this](auto&, auto&) { return json_answer(cockpit.screen()); });
    route("GET", "/api/navaids", [this](auto& req, auto&) { return navaids(req); });
    route("POST", "/api/click", [this](auto& req, auto&) { return click(req); });
    route("POST", "/api/key", [this](auto& req, auto&) { return key(req); });
    route("POST", "/api/control", [this](auto& req, auto&) { return control(req); });
    for (const PlanRoute& p : plan_routes())
        route(p.method, p.path, [this, &p](auto& req, auto& m) { return p.handler(cockpit, req, m); });
}

ApiResponse CockpitApi::Impl::page_file(const std::string& path) const {
    if (!options.web_dir.empty()) {
        // Development: the page's files straight from the source folder.
        std::string name = path.substr(1);
        if (name.find("..") == std::string::npos && name.find('/') == std::string::npos) {
            if (auto text = read_file(fs::path(options.web_dir) / name))
                return bytes_answer(std::move(*text), content_type_of(path), "no-cache");
        }
    }
    if (const WebAsset* a = find_web_asset(path))
        return bytes_answer(std::string(reinterpret_cast<const char*>(a->data), a->size), a->content_type, "no-cache");
    return not_found("not found\n");
}

ApiResponse CockpitApi::Impl::font(const std::string& name) const {
    for (const FontFile& f : font_files()) {
        if (name != f.name) continue;
        std::vector<fs::path> paths;
        if (!options.font_dir.empty()) paths.push_back(fs::path(options.font_dir) / name);
        for (const char* c : f.candidates) paths.emplace_back(c);
        for (const auto& p : paths)
            if (auto bytes = read_file(p)) return bytes_answer(std::move(*bytes), "font/ttf", "max-age=3600");
    }
    return not_found("no such font\n");
}

ApiResponse CockpitApi::Impl::state(const ApiRequest& req) const {
    auto after = number_param(req, "after", 0);
    auto wait = number_param(req, "wait", MAX_STATE_WAIT_MS);
    auto events_from = number_param(req, "events_from", 0);
    auto track_from = number_param(req, "track_from", 0);
    if (!after || !wait || !events_from || !track_from)
        return bad_request("after, wait, events_from and track_from are whole numbers");
    // Without `after` the current snapshot comes at once.
    uint64_t ms = param(req, "after") ? std::min<uint64_t>(*wait, MAX_STATE_WAIT_MS) : 0;
    return json_answer(cockpit.state(*after, std::chrono::milliseconds(ms), *events_from, *track_from));
}

ApiResponse CockpitApi::Impl::click(const ApiRequest& req) const {
    auto body = body_object(req);
    if (!body) return bad_request("the body must be a JSON object");
    for (const char* k : {"gauge", "x", "y"})
        if (!body->contains(k) || !(*body)[k].is_number_integer()) return bad_request("gauge, x and y are integers");
    return command_answer(cockpit.click((*body)["gauge"].get<int>(), (*body)["x"].get<int>(), (*body)["y"].get<int>()));
}

ApiResponse CockpitApi::Impl::key(const ApiRequest& req) const {
    auto body = body_object(req);
    if (!body) return bad_request("the body must be a JSON object");
    if (!body->contains("key") || !(*body)["key"].is_string()) return bad_request("key is a text");
    return command_answer(cockpit.press((*body)["key"].get<std::string>()));
}

ApiResponse CockpitApi::Impl::control(const ApiRequest& req) const {
    auto body = body_object(req);
    if (!body) return bad_request("the body must be a JSON object");
    return command_answer(cockpit.control(*body));
}

ApiResponse CockpitApi::Impl::navaids(const ApiRequest& req) const {
    auto box_text = param(req, "bbox");
    if (!box_text) return bad_request("bbox=S,W,N,E is needed");
    std::string error;
    auto box = parse_box(*box_text, error);
    if (!box) return bad_request(error);
    auto kinds_text = param(req, "kinds");
    auto kinds = kinds_text ? parse_kinds(*kinds_text, error) : std::optional<unsigned>(ALL_NAV_KINDS);
    if (!kinds) return bad_request(error);

    auto index = cockpit.nav_index();
    bool truncated = false;
    auto found = index->query(*box, *kinds, MAX_NAVAIDS_PER_ANSWER, &truncated);
    // Compact rows, positions to about a metre.
    auto round5 = [](double v) { return std::round(v * 1e5) / 1e5; };
    json points = json::array();
    for (const NavPoint* p : found)
        points.push_back({nav_kind_name(p->kind), p->ident, round5(p->lat_deg), round5(p->lon_deg), p->name});
    return json_answer({{"ok", true},
                        {"bbox", {box->south_deg, box->west_deg, box->north_deg, box->east_deg}},
                        {"truncated", truncated},
                        {"points", std::move(points)}});
}

CockpitApi::CockpitApi(Cockpit& cockpit, ServeOptions options)
    : impl_(std::make_unique<Impl>(cockpit, std::move(options))) {}
CockpitApi::~CockpitApi() = default;

ApiResponse CockpitApi::handle(const ApiRequest& request) const {
    try {
        bool path_known = false;
        for (const auto& r : impl_->routes) {
            std::smatch m;
            if (!std::regex_match(request.path, m, r.path)) continue;
            path_known = true;
            if (request.method == r.method) return r.handler(request, m);
        }
        if (path_known) return {405, "text/plain", "method not allowed\n", {}};
        return not_found("not found\n");
    } catch (const std::exception& e) {
        return json_answer({{"ok", false}, {"error", e.what()}}, 500);
    }
}

// ---------------------------------------------------------------------------

struct HttpServer::Impl {
    CockpitApi api;
    ServeOptions options;
    httplib::Server server;

    Impl(Cockpit& c, const ServeOptions& o) : api(c, o), options(o) {}

    void carry(const httplib::Request& req, httplib::Response& res) const {
        ApiRequest request{req.method, req.path, {req.params.begin(), req.params.end()}, req.body};
        ApiResponse answer = api.handle(request);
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
