// The cockpit's session routes (session_api.h).
#include "panelhost/server/session_api.h"

using nlohmann::json;

namespace panelhost::server {

namespace {

// Turns a CockpitFile into the answer: a non-empty error becomes 409 with {"ok": false, "error"}.
// Otherwise it is 200 with the file's content type and bytes, sent as an attachment under the
// file's own name and marked no-store.
ApiResponse file_answer(const CockpitFile& f) {
    if (!f.error.empty()) return json_response({{"ok", false}, {"error", f.error}}, 409);
    return {200, f.content_type, f.bytes,
            {{"Content-Disposition", "attachment; filename=\"" + f.file_name + "\""}, {"Cache-Control", "no-store"}}};
}

ApiResponse session(Cockpit& cockpit, const ApiRequest&, const std::smatch&) {
    return file_answer(cockpit.session_script());
}

// How much the session's journal holds (Cockpit::session_figures).
ApiResponse figures(Cockpit& cockpit, const ApiRequest&, const std::smatch&) {
    return json_response(cockpit.session_figures(), 200);
}

// m[1] is the pattern's (gpx|kml) group: "kml" asks for the KML file, and "gpx" (the only other
// match) asks for GPX.
ApiResponse track(Cockpit& cockpit, const ApiRequest&, const std::smatch& m) {
    return file_answer(cockpit.track_file(m[1].str() == "kml"));
}

ApiResponse replay(Cockpit& cockpit, const ApiRequest& req, const std::smatch&) {
    auto named = req.params.find("file");
    // An absent or empty ?file= falls back to "session.scn", so error texts always carry some
    // name.
    std::string name = named == req.params.end() || named->second.empty() ? "session.scn" : named->second;
    // The name only labels the file in messages.
    if (name.size() > 128) name = name.substr(0, 128);
    json r = cockpit.replay(name, req.body);
    // The status follows the result's "ok" field: a result without "ok" counts as false and is
    // answered 400.
    return json_response(r, r.value("ok", false) ? 200 : 400);
}

ApiResponse stop(Cockpit& cockpit, const ApiRequest&, const std::smatch&) {
    json r = cockpit.stop_replay();
    return json_response(r, r.value("ok", false) ? 200 : 400);
}

} // namespace

const std::vector<SubRoute>& session_routes() {
    // Built once, on the first call; the patterns are regular expressions, hence the escaped dots,
    // and "/api/session\\.scn" is listed before the bare "/api/session".
    static const std::vector<SubRoute> routes = {
        {"GET", "/api/session\\.scn", session},
        {"GET", "/api/session", figures},
        {"GET", "/api/track\\.(gpx|kml)", track},
        {"POST", "/api/session/replay", replay},
        {"POST", "/api/session/stop", stop},
    };
    return routes;
}

} // namespace panelhost::server
