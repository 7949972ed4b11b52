// siddata.fmc and stardata.fmc from a CIFP folder: the SIDs and STARs of the
// airports in airdata.fmc whose waypoints navdata.fmc holds near the airport
// (see build.cpp for the format).
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "navimport/build_steps.h"

namespace navimport::detail {

namespace {

// Everything about the procedures of one kind.
enum class SegmentClass { runway, common, enroute, none };

SegmentClass classify(char route_type, bool sid) {
    // ARINC 424 route types: SIDs 1/4/F/T runway transition, 2/5/M common
    // route, 3/6/S/V en-route transition (0 is an engine-out SID); STARs
    // 1/4/7/F en-route transition, 2/5/8/M common route, 3/6/9/S runway
    // transition.
    std::string_view runway = sid ? "14FT" : "369S";
    std::string_view common = sid ? "25M" : "258M";
    std::string_view enroute = sid ? "36SV" : "147F";
    if (runway.find(route_type) != std::string_view::npos) return SegmentClass::runway;
    if (common.find(route_type) != std::string_view::npos) return SegmentClass::common;
    if (enroute.find(route_type) != std::string_view::npos) return SegmentClass::enroute;
    return SegmentClass::none;
}

// "RW16L" -> "16L"; "ALL" and empty -> "ALL".
std::string runway_qualifier(const std::string& transition) {
    if (transition.size() > 2 && transition.compare(0, 2, "RW") == 0 &&
        transition[2] >= '0' && transition[2] <= '9')
        return transition.substr(2);
    if (transition.empty()) return "ALL";
    return transition;
}

struct ProcedureRecordOut {
    std::string name, qualifier;
    std::vector<std::string> fixes;
};

std::vector<ProcedureRecordOut> expand_procedure(const CifpProcedure& proc, bool sid) {
    std::vector<const ProcedureSegment*> runways, commons, enroutes;
    for (const ProcedureSegment& s : proc.segments) {
        switch (classify(s.route_type, sid)) {
        case SegmentClass::runway: runways.push_back(&s); break;
        case SegmentClass::common: commons.push_back(&s); break;
        case SegmentClass::enroute: enroutes.push_back(&s); break;
        case SegmentClass::none: break;
        }
    }
    static const ProcedureSegment empty{};
    if (commons.empty()) commons.push_back(&empty);
    std::vector<ProcedureRecordOut> out;
    for (const ProcedureSegment* c : commons) {
        std::vector<const ProcedureSegment*> rw = runways;
        ProcedureSegment pseudo;  // a common route that names its runway itself
        if (rw.empty()) {
            pseudo.transition = c->transition;
            rw.push_back(&pseudo);
        }
        for (const ProcedureSegment* r : rw) {
            std::vector<const ProcedureSegment*> en = enroutes;
            if (en.empty()) en.push_back(nullptr);
            for (const ProcedureSegment* e : en) {
                ProcedureRecordOut rec;
                rec.name = proc.ident;
                if (e) rec.name += "." + e->transition;
                rec.qualifier = runway_qualifier(r->transition);
                const ProcedureSegment* order[3] = {r, c, e};
                if (!sid) std::swap(order[0], order[2]);  // arrivals: en route, common, runway
                for (const ProcedureSegment* s : order) {
                    if (!s) continue;
                    for (const std::string& f : s->fixes)
                        if (rec.fixes.empty() || rec.fixes.back() != f) rec.fixes.push_back(f);
                }
                out.push_back(std::move(rec));
            }
        }
    }
    return out;
}

}  // namespace

bool build_procedures(Import& im) {
    const Options& options = im.options;
    Report& report = im.report;
    Tally& rejected = im.rejected;
    RegionTest& region = im.region;
    const ProgressFn& progress = im.options.progress;
    AptData& apt = im.apt;
    std::unordered_map<std::string, size_t>& first_airport = im.first_airport;
    if (options.sources.cifp_dir.empty()) return true;
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (!fs::is_directory(options.sources.cifp_dir, ec))
            return im.fail("CIFP folder " + options.sources.cifp_dir + " not found");
        std::vector<std::pair<std::string, std::string>> files;  // airport, path
        for (const auto& entry : fs::directory_iterator(options.sources.cifp_dir, ec)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (!entry.is_regular_file() || ext != ".dat") continue;
            files.emplace_back(entry.path().stem().string(), entry.path().string());
        }
        if (ec) return im.fail("cannot list " + options.sources.cifp_dir + ": " + ec.message());
        std::sort(files.begin(), files.end());
        std::string text[2];  // SIDs, STARs
        long* counts[2] = {&report.sids, &report.stars};
        for (size_t fi = 0; fi < files.size(); ++fi) {
            if (progress && (fi % 256) == 0) progress("CIFP", static_cast<double>(fi) / files.size());
            auto ap = im.written_airports.find(files[fi].first);
            if (ap == im.written_airports.end()) {
                // Out of the region, or an airport airdata.fmc does not hold:
                // its procedures could never be loaded.
                if (first_airport.count(files[fi].first)) {
                    const Airport& a = apt.airports[first_airport[files[fi].first]];
                    if (a.row_code == 1 && !a.runways.empty() && !region.contains(a.lat, a.lon)) {
                        ++report.outside_region;
                        continue;
                    }
                }
                rejected.add("procedures of an airport not in airdata.fmc", files[fi].first);
                continue;
            }
            const Airport& airport = *ap->second;
            CifpAirport cifp;
            if (!read_cifp_file(files[fi].second, files[fi].first, cifp, im.error)) return false;
            for (int kind = 0; kind < 2; ++kind) {
                bool sid = kind == 0;
                std::vector<ProcedureRecordOut> records;
                for (const CifpProcedure& proc : sid ? cifp.sids : cifp.stars) {
                    for (ProcedureRecordOut& rec : expand_procedure(proc, sid)) {
                        std::string example = airport.ident + " " + rec.name + " " + rec.qualifier;
                        if (!printable_word(rec.name) || rec.name.size() > WORD_MAX ||
                            !printable_word(rec.qualifier) || rec.qualifier.size() > WORD_MAX) {
                            rejected.add("procedure name or qualifier unusable", example);
                            continue;
                        }
                        if (rec.fixes.empty()) {
                            rejected.add("procedure without named waypoints", example);
                            continue;
                        }
                        if (rec.fixes.size() > static_cast<size_t>(MAX_PROCEDURE_WAYPOINTS)) {
                            rejected.add("procedure with more than 12 waypoints", example);
                            continue;
                        }
                        std::string why;
                        for (const std::string& f : rec.fixes) {
                            if (!ident_problem(f, PROCEDURE_IDENT_MAX).empty()) {
                                why = "procedure waypoint identifier unusable";
                                break;
                            }
                            auto it = im.navout.kept.find(f);
                            bool near = false;
                            if (it != im.navout.kept.end())
                                for (auto [lat, lon] : it->second)
                                    near = near || distance_nm(airport.lat, airport.lon, lat, lon) < NEAREST_LIMIT_NM;
                            if (!near) {
                                why = "procedure waypoint not in navdata.fmc within 400 nm";
                                break;
                            }
                        }
                        if (!why.empty()) {
                            rejected.add(why, example);
                            continue;
                        }
                        if (records.size() >= static_cast<size_t>(MAX_PROCEDURES)) {
                            rejected.add("procedures beyond 48 at one airport", example);
                            continue;
                        }
                        records.push_back(std::move(rec));
                    }
                }
                if (records.empty()) continue;
                for (const ProcedureRecordOut& rec : records) {
                    text[kind] += airport.ident + ' ' + rec.name + ' ' + rec.qualifier + ' ' +
                                  std::to_string(rec.fixes.size());
                    for (const std::string& f : rec.fixes) text[kind] += ' ' + f;
                    text[kind] += '\n';
                }
                text[kind] += airport.ident + " END - 0\n";
                *counts[kind] += static_cast<long>(records.size());
            }
        }
        im.outputs.push_back({"siddata.fmc", std::move(text[0])});
        im.outputs.push_back({"stardata.fmc", std::move(text[1])});
        report.procedures_written = true;
    }
    return true;
}

}  // namespace navimport::detail
