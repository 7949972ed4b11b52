// The cockpit's web server: the page, the gauges' bitmaps, and a small JSON
// API over a Cockpit.
//
//   GET  /                      the cockpit page (index.html, cockpit.js, cockpit.css)
//   GET  /fonts/ocr-a.ttf       the CDU's font, /fonts/mono-bold.ttf the engine display's
//   GET  /bitmaps/G/ID.png      bitmap ID of gauge G (load order, 0-based), black transparent
//   GET  /gauges/G/frame.png    what gauge G shows now, composed by the host's renderer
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
//   GET  /api/plans ...         the run folder's flight-plan library: listed, imported
//                               into, downloaded in other formats (plans_api.h)
//
// Answers are JSON objects; a bad request gets status 400 and {"ok": false,
// "error": "..."}. The answers of click, key and control carry the version
// they published and the CDU's lines of it ("screen", as /api/screen).
//
// Without a socket. Every route is handled by CockpitApi::handle(), a plain
// call from a request (method, path, query parameters, body) to a response
// (status, content type, body, headers); the HTTP server only carries
// requests to it and its answers back. Tests and fuzzers call it directly:
//
//   Cockpit cockpit(config);  cockpit.start();
//   CockpitApi api(cockpit, ServeOptions{});
//   ApiResponse r = api.handle({"POST", "/api/key", {}, R"({"key":"A"})"});
//
// A GET of /api/state with ?after= waits for a new version (up to ?wait=MS),
// as the long-poll does; without `after` it answers at once.
#pragma once

#include "panelhost/server/cockpit.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace panelhost::server {

struct ServeOptions {
    std::string listen = "127.0.0.1";   // address to listen on
    int port = 8080;                    // 0: any free port
    std::string web_dir;                // serve the page from this folder instead of the built-in copy
    std::string font_dir;               // where ocr-a.ttf / mono-bold.ttf are looked up first
};

// The longest a long-poll waits.
constexpr int MAX_STATE_WAIT_MS = 25000;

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

class CockpitApi {
public:
    CockpitApi(Cockpit& cockpit, ServeOptions options);
    ~CockpitApi();
    // Any request; unknown paths get 404, any fault inside 500 with the reason.
    // Safe to call from several threads at once.
    ApiResponse handle(const ApiRequest& request) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class HttpServer {
public:
    HttpServer(Cockpit& cockpit, ServeOptions options);
    ~HttpServer();

    // Binds the address; returns the port (useful with port 0). Throws
    // std::runtime_error when the address cannot be bound.
    int bind();
    // Serves until stop(); returns false when serving failed.
    bool serve();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A built-in file of the page, or nullptr.
struct WebAsset {
    const char* path;           // "/index.html"
    const char* content_type;
    const unsigned char* data;
    unsigned long size;
};
const WebAsset* find_web_asset(const std::string& path);

} // namespace panelhost::server
