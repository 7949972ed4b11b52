// `panelhost plan import|export|list`: route files of other tools in and out
// of the flight management gauge's plan library (flightplan/flightplan.h).
//
//   panelhost plan import FILE... [--library FILE] [--data DIR]
//   panelhost plan import --route "KSEA SEA V23 BTG KPDX" [--from X --to Y] [--library FILE] [--data DIR]
//   panelhost plan export NAME|INDEX --format NAME --out FILE [--library FILE] [--data DIR]
//   panelhost plan list [--library FILE]
//
// The formats (their names, extensions, and the help's list) come from the
// table of flightplan/formats.cpp. The library defaults to "FMSplans.fmc" in
// the current folder, the databases (for positions a file does not give, the
// kinds of points written out, and a route string's airways and procedures)
// to the current folder. Exit status 0 done (a point renamed to a storable
// name is said on a line of its own), 1 refused (one line naming the file or
// the route's word; the library is left as it was), 2 usage.
#include "flightplan/flightplan.h"
#include "fmc/route/plan_library.h"
#include "panelhost/cli/commands.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

namespace panelhost::cli {

namespace {

constexpr int REFUSED = 1;

struct PlanArgs {
    std::vector<std::string> files;
    std::optional<std::string> route;        // import: a route string instead of files
    std::string from, to;
    std::string plan;                        // export: NAME or INDEX
    std::string format;
    std::string out;
    std::string library = PLAN_LIBRARY_FILE;
    std::string data = ".";
};

void add_library_option(CLI::App& app, PlanArgs& a) {
    app.add_option("--library", a.library, "the gauge's plan library")->type_name("FILE")->capture_default_str();
}

void add_data_option(CLI::App& app, PlanArgs& a) {
    app.add_option("--data", a.data, "folder of the gauge's databases (airdata.fmc, navdata.fmc)")
        ->type_name("DIR")
        ->capture_default_str();
}

// Runs `work`; a refusal prints as one line with exit status 1.
template <class Work>
int refusing(Work work) {
    try {
        return work();
    } catch (const flightplan::FlightPlanError& e) {
        std::cerr << "panelhost: " << e.what() << "\n";
        return REFUSED;
    }
}

int import_plans(const PlanArgs& a) {
    auto db = flightplan::Databases::load(a.data);
    std::vector<std::string> notes;
    if (a.route) {
        flightplan::Plan plan = flightplan::read_route_string(*a.route, {a.from, a.to}, db, &notes);
        flightplan::store_plans({plan}, a.library);
        for (const std::string& n : notes) std::cout << n << "\n";
        std::cout << "route: stored as " << plan.name() << " in " << a.library << "\n";
        return 0;
    }
    auto names = flightplan::import_files({a.files.begin(), a.files.end()}, a.library, db, &notes);
    for (const std::string& n : notes) std::cout << n << "\n";
    for (size_t i = 0; i < names.size(); ++i)
        std::cout << a.files[i] << ": stored as " << names[i] << " in " << a.library << "\n";
    return 0;
}

// The formats' names and extensions, from the table.
std::string format_names(const char* separator) {
    std::string s;
    for (const auto& f : flightplan::formats()) s += std::string(s.empty() ? "" : separator) + f.name;
    return s;
}

std::string format_extensions() {
    std::string s;
    for (const auto& f : flightplan::formats()) s += std::string(s.empty() ? "" : " ") + f.extensions;
    return s;
}

// The plan a NAME (the first of that name: the newest) or an INDEX (library
// order, from 0) picks.
const flightplan::StoredPlan& pick(const std::vector<flightplan::StoredPlan>& plans, const PlanArgs& a) {
    bool is_index = !a.plan.empty() && a.plan.find_first_not_of("0123456789") == std::string::npos;
    for (size_t i = 0; i < plans.size(); ++i)
        if (is_index ? a.plan.size() < 10 && i == std::stoul(a.plan) : plans[i].name == a.plan) return plans[i];
    throw flightplan::FlightPlanError(a.library + ": no plan " + (is_index ? "number " : "named ") + a.plan +
                                      " (the library holds " + std::to_string(plans.size()) + ")");
}

int export_plan(const PlanArgs& a) {
    auto plans = flightplan::read_library(flightplan::load_library(a.library));
    const flightplan::StoredPlan& chosen = pick(plans, a);
    if (chosen.plan.entries.empty())
        throw flightplan::FlightPlanError(a.library + ": plan " + chosen.name + " is damaged; the gauge cannot recall it");
    std::string text = flightplan::write_plan(chosen.plan, *flightplan::format_by_name(a.format),
                                              flightplan::Databases::load(a.data));
    std::ofstream out(a.out, std::ios::binary);
    if (!(out << text) || !out.flush()) throw flightplan::FlightPlanError(a.out + ": cannot write the file");
    std::cout << chosen.name << " written to " << a.out << "\n";
    return 0;
}

int list_plans(const PlanArgs& a) {
    auto plans = flightplan::read_library(flightplan::load_library(a.library));
    for (size_t i = 0; i < plans.size(); ++i) {
        std::cout << i << "\t" << plans[i].name << "\t";
        if (plans[i].plan.entries.empty()) std::cout << "damaged";
        else std::cout << plans[i].plan.entries.size() << " entries";
        if (i >= flightplan::MAX_LISTED_PLANS) std::cout << "\t(beyond the 60 the FLIGHT PLANS pages list)";
        std::cout << "\n";
    }
    return 0;
}

} // namespace

void add_plan_commands(CommandTable& table) {
    table.add("plan import", "store route files (" + format_extensions() + ") or a route string in the gauge's "
                             "plan library; exit 0 stored, 1 refused (library unchanged), 2 usage",
              [](CLI::App& app) {
                  auto a = std::make_shared<PlanArgs>();
                  auto* files =
                      app.add_option("FILE", a->files, "route files; the format from the extension or the content");
                  auto* route = app.add_option("--route", a->route,
                                               "a route string: \"KSEA SEAW1 HQM V27 OLM KPDX\" (airways, SIDs, "
                                               "STARs, DCT, 48N122W points)")
                                    ->type_name("TEXT")
                                    ->excludes(files);
                  app.add_option("--from", a->from, "the departure, when the route string does not begin with it")
                      ->type_name("AIRPORT")
                      ->needs(route);
                  app.add_option("--to", a->to, "the destination, when the route string does not end with it")
                      ->type_name("AIRPORT")
                      ->needs(route);
                  app.callback([a] {
                      if (a->files.empty() && !a->route) throw CLI::RequiredError("FILE or --route");
                  });
                  add_library_option(app, *a);
                  add_data_option(app, *a);
                  return [a] { return refusing([&] { return import_plans(*a); }); };
              });
    table.add("plan export", "write a stored plan as a route file; exit 0 written, 1 refused, 2 usage",
              [](CLI::App& app) {
                  auto a = std::make_shared<PlanArgs>();
                  app.add_option("NAME|INDEX", a->plan, "the plan's name (DEPT*DEST, the newest of that name) or "
                                                        "its index in the library, from 0")
                      ->required();
                  std::vector<std::string> names;
                  for (const auto& f : flightplan::formats()) names.push_back(f.name);
                  app.add_option("--format", a->format, "the file's format")
                      ->type_name(format_names("|"))
                      ->required()
                      ->check(CLI::IsMember(names));
                  app.add_option("--out", a->out, "the file to write")->type_name("FILE")->required();
                  add_library_option(app, *a);
                  add_data_option(app, *a);
                  return [a] { return refusing([&] { return export_plan(*a); }); };
              });
    table.add("plan list", "list the plans of the gauge's plan library: index, name, entries",
              [](CLI::App& app) {
                  auto a = std::make_shared<PlanArgs>();
                  add_library_option(app, *a);
                  return [a] { return refusing([&] { return list_plans(*a); }); };
              });
}

} // namespace panelhost::cli
