// The cockpit's routes: every request the page makes, as a plain call from a
// request (method, path, query parameters, body) to a response (status,
// content type, body, headers). The same routes answer over HTTP (`panelhost
// serve`: http_server.h carries requests to them) and inside the browser (the
// static site's Worker hands them the page's requests as messages); tests and
// fuzzers call them directly:
//
//   Cockpit cockpit(config);  cockpit.start();
//   CockpitApi api(cockpit);
//   ApiResponse r = api.handle({"POST", "/api/key", {}, R"({"key":"A"})"});
//
//   GET  /fonts/ocr-a.ttf       the CDU's font, /fonts/mono-bold.ttf the engine display's
//   GET  /bitmaps/G/ID.png      bitmap ID of gauge G (load order, 0-based), black transparent
//   GET  /gauges/G/frame.png    what gauge G shows now, composed by the host's renderer
//                               (404 where the program has none)
//   GET  /api/state             the snapshot; ?after=V waits (up to ?wait=MS, at most 25 s)
//                               for a version other than V; ?events_from=N&track_from=N
//                               send key events and track points from those indices
//   GET  /api/screen            the CDU lines by name and the display mode
//   GET  /api/navaids?bbox=S,W,N,E&kinds=airport,vor,ndb,dme,approach,fix
//                               the databases' points in the box (decimal degrees; west
//                               above east crosses the antimeridian; at most 60 degrees
//                               each way), of the kinds named (default all), at most 5000
//                               (the more important kinds kept, "truncated": true):
//                               {"ok", "bbox", "truncated", "points": [[kind, ident, lat,
//                               lon, name], ...]}
//   POST /api/click             {"gauge": G, "x": X, "y": Y}  gauge pixels
//   POST /api/key               {"key": "A"}  a CDU key by name (see Cockpit::press)
//   POST /api/control           {"action": "pause" | "resume" | "airborne" | "ground" | "reset"}
//                               {"action": "acceleration", "value": 1..64}
//   GET  /api/databases         the run folder's databases (databases_api.h): listed,
//   POST /api/databases/...     replaced by the pilot's files, the samples put back
//   GET  /api/plans ...         the run folder's flight-plan library: listed, imported
//                               into, downloaded in other formats (plans_api.h)
//   GET  /api/session.scn       the session saved as a scenario script, the flown track
//   GET  /api/track.gpx|kml     out, a saved session replayed (session_api.h)
//   POST /api/session/...
//
// Answers are JSON objects; a bad request gets status 400 and {"ok": false,
// "error": "..."}. The answers of click, key and control carry the version
// they published and the CDU's lines of it ("screen", as /api/screen).
//
// A GET of /api/state with ?after= waits for a new version (up to ?wait=MS),
// as the long-poll does; without `after`, or with wait=0, it answers at once
// (the Worker never waits: it holds a long-poll itself until the cockpit's
// publish callback says a version is out). While ApiOptions::max_waiting_polls
// others wait, it waits a second at most (the page then asks again).
#pragma once

#include "panelhost/server/cockpit.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace panelhost::server {

// The longest a long-poll waits.
constexpr int MAX_STATE_WAIT_MS = 25000;
// The longest a long-poll waits when max_waiting_polls others wait already.
constexpr int CROWDED_STATE_WAIT_MS = 1000;

struct ApiRequest {
    std::string method;                                // "GET", "POST"
    std::string path;                                  // without the query: "/api/state"
    std::multimap<std::string, std::string> params;    // query parameters, decoded
    std::string body;
};

struct ApiResponse {
    int status = 200;
    std::string content_type = "text/plain";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;   // besides Content-Type
};

struct ApiOptions {
    std::string font_dir;               // where ocr-a.ttf / mono-bold.ttf are looked up first
    // Long-polls that may wait at once; a long-poll beyond them waits at most
    // CROWDED_STATE_WAIT_MS. The HTTP server bounds them below its worker
    // threads (each waiting long-poll holds one), so that however many pages
    // are open, keys and clicks always find a worker. 0: no bound.
    int max_waiting_polls = 0;
};

class CockpitApi {
public:
    explicit CockpitApi(Cockpit& cockpit, ApiOptions options = {});
    ~CockpitApi();
    // Any request; unknown paths get 404, any fault inside 500 with the reason.
    // Safe to call from several threads at once.
    ApiResponse handle(const ApiRequest& request) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A route of another unit (the plan library's, the databases'), plugged into
// CockpitApi's table.
struct SubRoute {
    const char* method;
    const char* path;   // regular expression for the whole path
    std::function<ApiResponse(Cockpit&, const ApiRequest&, const std::smatch&)> handler;
};

// Helpers of the route units (cockpit_api.cpp, plans_api.cpp,
// databases_api.cpp, session_api.cpp, http_server.cpp): one form for every
// JSON answer, and a whole file's bytes (nothing when it cannot be read).
ApiResponse json_response(const nlohmann::json& body, int status = 200);
ApiResponse bad_request(const std::string& error);
ApiResponse not_found(const char* what);
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

} // namespace panelhost::server
