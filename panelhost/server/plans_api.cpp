// The cockpit's flight-plan routes (plans_api.h).
#include "panelhost/server/plans_api.h"

#include "flightplan/flightplan.h"
#include "fmc/route/plan_library.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace panelhost::server {

namespace {

using nlohmann::json;

// Reads the library from the run folder on every request. "index" is the library order that the
// download path expects.
ApiResponse list(Cockpit& cockpit, const ApiRequest&, const std::smatch&) {
    json plans = json::array();
    auto stored = flightplan::read_library(flightplan::load_library(cockpit.run_folder() / PLAN_LIBRARY_FILE));
    for (size_t i = 0; i < stored.size(); ++i)
        plans.push_back({{"index", i},
                         {"name", stored[i].name},
                         {"entries", stored[i].plan.entries.size()},
                         {"listed", i < flightplan::MAX_LISTED_PLANS}});
    json formats = json::array();
    for (const auto& f : flightplan::formats()) {
        json extensions = json::array();
        // The extensions field is split at whitespace, one array element per word.
        std::istringstream words(f.extensions);
        for (std::string e; words >> e;) extensions.push_back(e);
        formats.push_back({{"name", f.name}, {"title", f.title}, {"extensions", extensions}});
    }
    return json_response({{"ok", true}, {"plans", plans}, {"formats", formats}});
}

std::string param(const ApiRequest& req, const char* name) {
    auto it = req.params.find(name);
    // A missing parameter reads as an empty string.
    return it == req.params.end() ? "" : it->second;
}

// A "route" parameter, even an empty one, chooses the route-string reader. Without "file", the
// upload is named "upload" for format detection. The reply's status is 400 whenever the JSON that
// between_frames returns lacks a true "ok".
ApiResponse import(Cockpit& cockpit, const ApiRequest& req, const std::smatch&) {
    std::string name = req.params.count("file") ? param(req, "file") : "upload";
    bool route = req.params.count("route") != 0;
    json r = cockpit.between_frames([&]() -> json {
        auto db = flightplan::Databases::load(cockpit.run_folder());
        std::vector<std::string> notes;
        auto plan = route ? flightplan::read_route_string(param(req, "route"), {param(req, "from"), param(req, "to")},
                                                          db, &notes)
                          : flightplan::read_plan(req.body, name, flightplan::detect_format(name, req.body), db,
                                                  &notes);
        std::filesystem::path library = cockpit.run_folder() / PLAN_LIBRARY_FILE;
        // The library is read, the plan is stored into that text, and only then is the file
        // replaced.
        std::string text = flightplan::store_into_library(flightplan::load_library(library), plan, PLAN_LIBRARY_FILE);
        flightplan::replace_library(library, text);
        return {{"ok", true}, {"name", plan.name()}, {"notes", notes}};
    });
    return json_response(r, r.value("ok", false) ? 200 : 400);
}

ApiResponse download(Cockpit& cockpit, const ApiRequest&, const std::smatch& m) {
    auto format = flightplan::format_by_name(m[2].str());
    auto stored = flightplan::read_library(flightplan::load_library(cockpit.run_folder() / PLAN_LIBRARY_FILE));
    // The path allows at most six digits, so stoul cannot overflow here.
    size_t index = std::stoul(m[1].str());
    if (index >= stored.size()) return {404, "text/plain", "no such plan\n", {}};
    const auto& plan = stored[index].plan;
    if (plan.entries.empty()) return json_response({{"ok", false}, {"error", "the gauge cannot recall this plan"}}, 400);
    std::string body = flightplan::write_plan(plan, *format, flightplan::Databases::load(cockpit.run_folder()));
    // Names the file from the first and last entries, as in "KSEA-KPDX.gpx".
    std::string file = plan.entries.front().ident + "-" + plan.entries.back().ident + "." + m[2].str();
    return {200, "application/octet-stream", std::move(body),
            {{"Content-Disposition", "attachment; filename=\"" + file + "\""}, {"Cache-Control", "no-store"}}};
}

} // namespace

// Built once. The format names are joined with "|", so formats fms and gpx give
// /api/plans/(\d{1,6})\.(fms|gpx). download_path is a function-level static that is never changed,
// and it is initialised before routes, so the c_str() stored in routes stays valid.
const std::vector<SubRoute>& plan_routes() {
    static const std::string download_path = [] {
        std::string names;
        for (const auto& f : flightplan::formats()) names += std::string(names.empty() ? "" : "|") + f.name;
        return R"(/api/plans/(\d{1,6})\.()" + names + ")";
    }();
    static const std::vector<SubRoute> routes = {
        {"GET", "/api/plans", list},
        {"POST", "/api/plans/import", import},
        {"GET", download_path.c_str(), download},
    };
    return routes;
}

} // namespace panelhost::server
