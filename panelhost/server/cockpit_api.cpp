// The cockpit's routes; see cockpit_api.h.
#include "panelhost/server/cockpit_api.h"
#include "panelhost/server/databases_api.h"
#include "panelhost/server/plans_api.h"
#include "panelhost/server/session_api.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using nlohmann::json;

namespace panelhost::server {

namespace {

// Points in one answer of /api/navaids at most (the more important kinds
// are kept); a map that wants fixes over a wide area asks for fewer kinds.
constexpr size_t MAX_NAVAIDS_PER_ANSWER = 5000;

// Where Debian's font packages put the two faces the gauges name.
struct FontFile {
    const char* name;                      // as served under /fonts/
    std::vector<const char*> candidates;   // absolute paths, first found wins
};
// Built once on the first call, as a function-local static, so every request shares one list that
// lives for the whole program.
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

// A command's answer: 400 when it was refused.
ApiResponse command_answer(const json& r) { return json_response(r, r.value("ok", false) ? 200 : 400); }

// Always status 200; `cache` becomes the Cache-Control header as given, e.g. "max-age=3600" for
// fonts.
ApiResponse bytes_answer(std::string bytes, const char* content_type, const char* cache) {
    return {200, content_type, std::move(bytes), {{"Cache-Control", cache}}};
}

// A parameter present with an empty value counts as present, which state() relies on to tell a
// given `after` from an absent one.
std::optional<std::string> param(const ApiRequest& req, const char* name) {
    auto it = req.params.find(name);
    if (it == req.params.end()) return std::nullopt;
    return it->second;
}

// A non-negative integer query parameter, or the default; nothing on a bad one.
std::optional<uint64_t> number_param(const ApiRequest& req, const char* name, uint64_t fallback) {
    // Up to 19 digits keeps stoull in range (9999999999999999999 is below 2^64), so it never
    // throws; "", "-1", "+5" or "1e3" give nothing, and a missing parameter gives `fallback`.
    auto v = param(req, name);
    if (!v) return fallback;
    if (v->empty() || v->size() > 19 || !std::all_of(v->begin(), v->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoull(*v);
}

// A JSON object from a request body, or nothing.
std::optional<json> body_object(const ApiRequest& req) {
    // Parsing without exceptions turns malformed text into a discarded value; a well-formed body
    // that is an array, text or number is refused as well.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return std::nullopt;
    return body;
}

} // namespace

ApiResponse json_response(const json& body, int status) {
    // Texts may quote bytes of a file or request that are not UTF-8; they
    // are replaced rather than failing the answer.
    return {status, "application/json", body.dump(-1, ' ', false, json::error_handler_t::replace),
            {{"Cache-Control", "no-store"}}};
}

ApiResponse bad_request(const std::string& error) { return json_response({{"ok", false}, {"error", error}}, 400); }

ApiResponse not_found(const char* what) { return {404, "text/plain", what, {}}; }

// Read in binary so the bytes are served unchanged; nothing only when the file cannot be opened.
std::optional<std::string> read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Routes are kept in registration order, which handle() tries from the first.
struct CockpitApi::Impl {
    using Handler = std::function<ApiResponse(const ApiRequest&, const std::smatch&)>;
    struct Route {
        const char* method;
        std::regex path;      // the whole path must match
        Handler handler;
    };

    Cockpit& cockpit;
    ApiOptions options;
    std::vector<Route> routes;
    // Mutable so the const state() can count; atomic because handlers run on several threads at
    // once.
    mutable std::atomic<int> waiting_polls{0};   // long-polls waiting now, on any thread

    Impl(Cockpit& c, ApiOptions o);
    ApiResponse font(const std::string& name) const;
    ApiResponse state(const ApiRequest& req) const;
    ApiResponse click(const ApiRequest& req) const;
    ApiResponse key(const ApiRequest& req) const;
    ApiResponse control(const ApiRequest& req) const;
    ApiResponse navaids(const ApiRequest& req) const;
};

CockpitApi::Impl::Impl(Cockpit& c, ApiOptions o) : cockpit(c), options(std::move(o)) {
    // Each pattern is compiled once, here, not per request.
    auto route = [this](const char* method, const char* pattern, Handler h) {
        routes.push_back({method, std::regex(pattern), std::move(h)});
    };
    // The pattern admits only lowercase letters and hyphens before ".ttf", so the name carries no
    // slash or dot into the path joined in font().
    route("GET", R"(/fonts/([a-z-]+\.ttf))", [this](auto&, auto& m) { return font(m[1]); });
    // Bounded digit counts keep std::stoi within int range.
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
    route("GET", "/api/screen", [this](auto&, auto&) { return json_response(cockpit.screen()); });
    route("GET", "/api/navaids", [this](auto& req, auto&) { return navaids(req); });
    route("POST", "/api/click", [this](auto& req, auto&) { return click(req); });
    route("POST", "/api/key", [this](auto& req, auto&) { return key(req); });
    route("POST", "/api/control", [this](auto& req, auto&) { return control(req); });
    // The handler captures `r` by reference, so each SubRoute it names must stay alive as long as
    // this Impl.
    for (const SubRoute& r : database_routes())
        route(r.method, r.path, [this, &r](auto& req, auto& m) { return r.handler(cockpit, req, m); });
    for (const SubRoute& r : plan_routes())
        route(r.method, r.path, [this, &r](auto& req, auto& m) { return r.handler(cockpit, req, m); });
    for (const SubRoute& r : session_routes())
        route(r.method, r.path, [this, &r](auto& req, auto& m) { return r.handler(cockpit, req, m); });
}

// A name matches at most one entry; options.font_dir is tried before the system candidates, and
// the first readable file wins, so a missing or unreadable face gives 404.
ApiResponse CockpitApi::Impl::font(const std::string& name) const {
    for (const FontFile& f : font_files()) {
        if (name != f.name) continue;
        std::vector<fs::path> paths;
        if (!options.font_dir.empty()) paths.push_back(fs::path(options.font_dir) / name);
        for (const char* c : f.candidates) paths.emplace_back(c);
        for (const auto& p : paths)
            if (auto bytes = read_whole_file(p)) return bytes_answer(std::move(*bytes), "font/ttf", "max-age=3600");
    }
    return not_found("no such font\n");
}

// Any parameter that is not a whole number refuses the whole request with 400.
ApiResponse CockpitApi::Impl::state(const ApiRequest& req) const {
    auto after = number_param(req, "after", 0);
    auto wait = number_param(req, "wait", MAX_STATE_WAIT_MS);
    auto events_from = number_param(req, "events_from", 0);
    auto track_from = number_param(req, "track_from", 0);
    if (!after || !wait || !events_from || !track_from)
        return bad_request("after, wait, events_from and track_from are whole numbers");
    // Without `after` the current snapshot comes at once.
    uint64_t ms = param(req, "after") ? std::min<uint64_t>(*wait, MAX_STATE_WAIT_MS) : 0;
    // A zero wait answers at once, and a limit of zero or below turns off the count of waiting
    // polls.
    if (ms == 0 || options.max_waiting_polls <= 0)
        return json_response(cockpit.state(*after, std::chrono::milliseconds(ms), *events_from, *track_from));
    // fetch_add returns the count before this poll joined, so this poll compares only the others;
    // the destructor takes it off again on every exit, a throw included.
    struct Waiting {   // counted for as long as it waits
        std::atomic<int>& count;
        int before = count.fetch_add(1);
        ~Waiting() { count.fetch_sub(1); }
    } waiting{waiting_polls};
    // With max_waiting_polls 2, a third poll arriving while two wait sees before == 2 and waits at
    // most CROWDED_STATE_WAIT_MS.
    if (waiting.before >= options.max_waiting_polls) ms = std::min<uint64_t>(ms, CROWDED_STATE_WAIT_MS);
    return json_response(cockpit.state(*after, std::chrono::milliseconds(ms), *events_from, *track_from));
}

ApiResponse CockpitApi::Impl::click(const ApiRequest& req) const {
    auto body = body_object(req);
    if (!body) return bad_request("the body must be a JSON object");
    // Fractional numbers such as 1.5 and numbers given as text are refused.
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

// The body goes to the cockpit whole; which actions exist and what they need is for
// Cockpit::control to judge.
ApiResponse CockpitApi::Impl::control(const ApiRequest& req) const {
    auto body = body_object(req);
    if (!body) return bad_request("the body must be a JSON object");
    return command_answer(cockpit.control(*body));
}

// bbox is required and kinds defaults to every kind; each parser leaves its reason in `error` when
// it fails.
ApiResponse CockpitApi::Impl::navaids(const ApiRequest& req) const {
    auto box_text = param(req, "bbox");
    if (!box_text) return bad_request("bbox=S,W,N,E is needed");
    std::string error;
    auto box = parse_box(*box_text, error);
    if (!box) return bad_request(error);
    auto kinds_text = param(req, "kinds");
    auto kinds = kinds_text ? parse_kinds(*kinds_text, error) : std::optional<unsigned>(ALL_NAV_KINDS);
    if (!kinds) return bad_request(error);

    // Holding the shared pointer keeps this index alive for the query even if databases_changed()
    // has a new one built meanwhile.
    auto index = cockpit.nav_index();
    bool truncated = false;
    // The index is given the cap and reports through `truncated` whether points were left out.
    auto found = index->query(*box, *kinds, MAX_NAVAIDS_PER_ANSWER, &truncated);
    // Compact rows, positions to about a metre.
    auto round5 = [](double v) { return std::round(v * 1e5) / 1e5; };
    json points = json::array();
    // Each point is an array [kind, ident, lat, lon, name] rather than an object, which keeps a
    // 5000-point answer small.
    for (const NavPoint* p : found)
        points.push_back({nav_kind_name(p->kind), p->ident, round5(p->lat_deg), round5(p->lon_deg), p->name});
    return json_response({{"ok", true},
                          {"bbox", {box->south_deg, box->west_deg, box->north_deg, box->east_deg}},
                          {"truncated", truncated},
                          {"points", std::move(points)}});
}

CockpitApi::CockpitApi(Cockpit& cockpit, ApiOptions options)
    : impl_(std::make_unique<Impl>(cockpit, std::move(options))) {}
CockpitApi::~CockpitApi() = default;

// The first route whose pattern matches and whose method equals the request's answers; any
// exception, from a handler or a regex, becomes a 500 JSON refusal.
ApiResponse CockpitApi::handle(const ApiRequest& request) const {
    try {
        bool path_known = false;
        for (const auto& r : impl_->routes) {
            std::smatch m;
            if (!std::regex_match(request.path, m, r.path)) continue;
            path_known = true;
            if (request.method == r.method) return r.handler(request, m);
        }
        // A path some route knows under another method, such as GET /api/click, gets 405 rather
        // than 404.
        if (path_known) return {405, "text/plain", "method not allowed\n", {}};
        return not_found("not found\n");
    } catch (const std::exception& e) {
        return json_response({{"ok", false}, {"error", e.what()}}, 500);
    }
}

} // namespace panelhost::server
