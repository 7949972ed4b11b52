// The cockpit's database routes (databases_api.h).
#include "panelhost/server/databases_api.h"

#include "flightplan/flightplan.h"

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;
using nlohmann::json;

namespace panelhost::server {

namespace {

// Looks the name up by exact match in DATABASE_FILES and gives nullptr when it is none of them, so
// replace refuses a name that the route's pattern accepts but the table does not list.
const DatabaseFile* database_named(const std::string& name) {
    auto it = std::find_if(std::begin(DATABASE_FILES), std::end(DATABASE_FILES),
                           [&](const DatabaseFile& f) { return name == f.name; });
    return it == std::end(DATABASE_FILES) ? nullptr : it;
}

// For each file of DATABASE_FILES, in the table's order, lists its size in the run folder, the
// records check_database counts and whether it matches the sample folder's copy; a missing or
// unreadable file gives 0 bytes and 0 records.
ApiResponse list(Cockpit& cockpit, const ApiRequest&, const std::smatch&) {
    json databases = json::array();
    for (const DatabaseFile& f : DATABASE_FILES) {
        auto text = read_whole_file(cockpit.run_folder() / f.name);
        size_t records = 0;
        if (text) {
            try {
                records = flightplan::check_database(f.name, *text);
            } catch (const flightplan::FlightPlanError&) {   // put there by hand: the gauge finds nothing
            }
        }
        // The two optionals are compared as a whole, so a file missing from both folders also
        // counts as the sample's copy.
        auto sample = read_whole_file(cockpit.sample_folder() / f.name);
        databases.push_back({{"name", f.name},
                             {"bytes", text ? text->size() : 0},
                             {"records", records},
                             {"required", f.required},
                             {"sample", text == sample}});
    }
    return json_response({{"ok", true}, {"databases", databases}});
}

// The body is checked before anything is written, so a body that fails check_database gets 400 and
// leaves the run folder untouched.
ApiResponse replace(Cockpit& cockpit, const ApiRequest& req, const std::smatch& m) {
    const std::string name = m[1].str();
    if (!database_named(name))
        return bad_request(name + ": not one of the gauge's databases (navdata.fmc, airdata.fmc, siddata.fmc, "
                                  "stardata.fmc) or the airway file (" + flightplan::AIRWAY_FILE + ")");
    size_t records = 0;
    try {
        records = flightplan::check_database(name, req.body);
    } catch (const flightplan::FlightPlanError& e) {
        return bad_request(e.what());
    }
    json r = cockpit.between_frames([&]() -> json {
        // Beside the database first, then renamed over it in one step: the
        // gauge opens the file afresh at every look-up.
        fs::path target = cockpit.run_folder() / name;
        // The temporary file is named beside the target, in the same folder, so the rename
        // replaces the database in one step.
        fs::path fresh = cockpit.run_folder() / (name + ".new");
        {
            std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
            out.write(req.body.data(), static_cast<std::streamsize>(req.body.size()));
            out.flush();
            // A failed write removes the partial ".new" file before throwing, so the database
            // stays as it was.
            if (!out) {
                std::error_code ec;
                fs::remove(fresh, ec);
                throw std::runtime_error(name + ": cannot write it into the run folder");
            }
        }
        fs::rename(fresh, target);
        // Runs after the rename, so whatever databases_changed rebuilds reads the new file.
        cockpit.databases_changed();
        return {{"ok", true}, {"name", name}, {"records", records}};
    });
    // The status follows the answer's "ok": 200 only when it is true.
    return json_response(r, r.value("ok", false) ? 200 : 400);
}

ApiResponse samples(Cockpit& cockpit, const ApiRequest&, const std::smatch&) {
    // Copies the samples over inside between_frames, just as a replacement is written, then gives
    // the same notification.
    json r = cockpit.between_frames([&]() -> json {
        copy_sample_databases(cockpit.sample_folder(), cockpit.run_folder());
        cockpit.databases_changed();
        return {{"ok", true}};
    });
    return json_response(r, r.value("ok", false) ? 200 : 400);
}

} // namespace

// The table is built once. The third pattern needs a dot, so "/api/databases/samples" matches only
// the second route, and its first group is the whole file name, for example "navdata.fmc".
const std::vector<SubRoute>& database_routes() {
    static const std::vector<SubRoute> routes = {
        {"GET", "/api/databases", list},
        {"POST", "/api/databases/samples", samples},
        {"POST", R"(/api/databases/([a-z]{1,16}\.(fmc|txt)))", replace},
    };
    return routes;
}

} // namespace panelhost::server
