// The plan formats: a fuzzed route file of any format of the table (.fms,
// .lnmpln, GPX, FlightGear, .pln, Garmin .fpl) or a fuzzed route string read
// into a plan over small fixed databases (with procedures and airways), and
// a fuzzed plan library read as the gauge recalls it. Besides the
// sanitizers, the target checks the promises around them:
//   - a reader fails only with FlightPlanError (a one-line message);
//   - a plan that the gauge could store (check_plan passes) and that is
//     written in any format reads back with the same points at the same
//     places (a procedure waypoint's prefix aside, which only .pln carries;
//     a Garmin file may refuse two places of one name);
//   - storing a plan into a library keeps every plan already there that
//     reads back reading back the same, and the stored one reads back too;
//   - a library reads the same through the gauge's own list and recall.
//
// Input: one byte choosing what the rest is (the formats in the table's
// order, then a plan library, then a route string), then the text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "flightplan/flightplan.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/route/plan_library.h"
#include "fuzz/fuzz_support.h"

using namespace flightplan;

namespace {

constexpr double POSITION_TOLERANCE_DEG = 1e-5;  // the writers' decimals

const char AIRPORTS[] =
    "KSEA w N 47 27.0 W 122 18.0\n16L 11900 ww 119.00\n- - - -\n"
    "KPDX w N 45 36.0 W 122 36.0\n28L 11000 ww 110.50\n- - - -\n";
const char WAYPOINTS[] =
    "BF NDB_NOLLA_NDB N 47 36.000 W 122 24.000\n"
    "DUPE FIX N 47 00.000 W 122 30.000\n"
    "DUPE FIX N 40 00.000 W 100 00.000\n"
    "OLM VOR_OLYMPIA_VORTAC N 46 58.200 W 122 54.000\n";
const char SIDS[] = "KSEA SEAW1 16L 2 BF OLM\nKSEA SEAW1 34R 1 OLM\nKSEA END - 0\n";
const char STARS[] = "KPDX PDXN1 28L 2 OLM DUPE\nKPDX END - 0\n";
const char AIRWAYS[] =
    "V1 BF 47.6 -122.4 OLM 46.97 -122.9 both\n"
    "V1 OLM 46.97 -122.9 DUPE 47.0 -122.5 both\n"
    "J2 DUPE 47.0 -122.5 BF 47.6 -122.4 oneway\n";

const Databases* db;

[[noreturn]] void fail(const std::string& what) {
    fprintf(stderr, "plan formats: %s\n", what.c_str());
    abort();
}

bool same_points(const Plan& a, const Plan& b) {
    if (a.entries.size() != b.entries.size()) return false;
    for (size_t i = 0; i < a.entries.size(); i++) {
        const Entry& x = a.entries[i];
        const Entry& y = b.entries[i];
        if (without_procedure_prefix(x.ident) != without_procedure_prefix(y.ident) || std::fabs(x.lat_deg - y.lat_deg) > POSITION_TOLERANCE_DEG ||
            std::fabs(x.lon_deg - y.lon_deg) > POSITION_TOLERANCE_DEG)
            return false;
    }
    return true;
}

bool storable(const Plan& plan) {
    try {
        check_plan(plan, "plan");
        return true;
    } catch (const FlightPlanError&) {
        return false;
    }
}

void round_trip(const Plan& plan) {
    for (const FormatInfo& info : formats()) {
        Format f = info.format;
        std::string text;
        try {
            text = write_plan(plan, f, *db);
        } catch (const FlightPlanError& e) {
            if (f == Format::Fpl) continue;
            fail(std::string(format_name(f)) + " refused a plan the gauge can store: " + e.what());
        }
        Plan back;
        try {
            back = read_plan(text, "written", f, *db);
        } catch (const FlightPlanError& e) {
            fail(std::string(format_name(f)) + " written cannot be read: " + e.what() + "\n" + text);
        }
        if (!same_points(plan, back)) fail(std::string(format_name(f)) + " reads back other points:\n" + text);
    }
}

// The plans of a library that read back (a damaged one lists with no
// entries, and a rewrite may drop it).
std::vector<StoredPlan> recallable(std::string_view library_text) {
    std::vector<StoredPlan> plans = read_library(library_text);
    std::erase_if(plans, [](const StoredPlan& p) { return p.plan.entries.empty(); });
    return plans;
}

void check_library(std::string_view text) {
    std::vector<StoredPlan> before = recallable(text);
    Plan plan;
    plan.entries = {{"KSEA", 47.45, -122.3, 0}, {"OLM", 46.97, -122.9, 9000}, {"KPDX", 45.6, -122.6, 0}};
    std::string stored;
    try {
        stored = store_into_library(text, plan, "FMSplans.fmc");
    } catch (const FlightPlanError&) {
        return;   // a full library
    }
    std::vector<StoredPlan> after = recallable(stored);
    size_t j = 0;
    bool found = false;
    for (const StoredPlan& p : after) {
        if (j < before.size() && p.name == before[j].name && same_points(p.plan, before[j].plan)) {
            j++;
        } else if (!found && p.name == plan.name() && same_points(p.plan, plan)) {
            found = true;
        }
    }
    if (j != before.size() || !found || after.size() != before.size() + 1)
        fail("a store changed the plans already in the library");
}

// The library read by the gauge's own code (list, then recall of each listed
// plan) must give what read_library gives: the same names and, for each plan
// that loads, the same entries; a plan that does not load leaves the gauge's
// route empty.
void compare_with_gauge(std::string_view text) {
    std::vector<StoredPlan> plans = read_library(text);
    fuzz::write_file(PLAN_LIBRARY_FILE, text);
    fmc_reset_state();
    list_plans(PLANS_VIEW);
    size_t listed = std::min(plans.size(), MAX_LISTED_PLANS);
    for (size_t i = 0; i < MAX_LISTED_PLANS; i++) {
        std::string gauge_name = fmc.plan_names[i];
        if (gauge_name != (i < listed ? plans[i].name : std::string()))
            fail("the gauge lists plan " + std::to_string(i) + " as \"" + gauge_name + "\"");
    }
    for (size_t i = 0; i < listed; i++) {
        fmc_reset_state();
        recall_plan(static_cast<int>(i));
        const std::vector<Entry>& entries = plans[i].plan.entries;
        size_t count = entries.empty() ? 0 : static_cast<size_t>(fmc.route_count) + 1;
        bool same = entries.empty() ? text_empty(fmc.route_ident[0]) && text_empty(fmc.route_ident[1])
                                    : count == entries.size();
        for (size_t k = 0; same && k < entries.size(); k++) {
            const Entry& e = entries[k];
            auto same_number = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
            same = e.ident == fmc.route_ident[k] && same_number(e.lat_deg, fmc.route_lat[k]) &&
                   same_number(e.lon_deg, fmc.route_lon[k]) && e.alt_ft == fmc.route_alt[k];
        }
        if (!same) fail("the gauge recalls plan " + std::to_string(i) + " otherwise");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_work_folder("fuzz-plan-formats");
    fuzz::write_file("airdata.fmc", std::string_view(AIRPORTS));
    fuzz::write_file("navdata.fmc", std::string_view(WAYPOINTS));
    fuzz::write_file("siddata.fmc", std::string_view(SIDS));
    fuzz::write_file("stardata.fmc", std::string_view(STARS));
    fuzz::write_file(AIRWAY_FILE, std::string_view(AIRWAYS));
    db = new Databases(Databases::load("."));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t count = formats().size();
    size_t which = data[0] % (count + 2);
    if (which == count) {
        compare_with_gauge(text);
        check_library(text);
        return 0;
    }
    Plan plan;
    try {
        if (which == count + 1) {
            // The ends given apart when the text holds a line break.
            size_t nl = text.find('\n');
            RouteEnds ends;
            if (nl != std::string_view::npos) ends = {"KSEA", "KPDX"};
            plan = read_route_string(text, ends, *db);
        } else {
            plan = read_plan(text, "fuzzed", formats()[which].format, *db);
        }
    } catch (const FlightPlanError& e) {
        if (std::string_view(e.what()).find('\n') != std::string_view::npos) fail("a message of several lines");
        return 0;
    }
    if (storable(plan)) round_trip(plan);
    return 0;
}
