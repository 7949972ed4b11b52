// Building the gauge's databases from the records read.
//
// What the gauge's readers need, and so what is written here:
//
// navdata.fmc — one record per line, eight words: identifier, description,
//   then latitude and longitude each as hemisphere, degrees, minutes
//   ("SEA VOR_SEATTLE_VORTAC N 47 26.122 W 122 18.577"). The gauge scans the
//   file from the start and only sees the first run of lines with the
//   identifier, so the file is sorted by identifier (byte order; within one
//   identifier by the rest of the line) and an identifier has at most 12
//   lines. Of more than 12 records the 12 that spread best are kept (the
//   first, then each time the one farthest from all kept so far), so that the
//   nearest-match rule of procedure waypoints still finds a close one almost
//   everywhere.
// airdata.fmc — per airport the airport line (identifier, name word,
//   position), one line per runway end ("16L 11901 ASPH 110.30": ident,
//   length in feet, surface, ILS frequency or "---.--"), and the terminator
//   "- - - -" whose one-character third word ends the list. At most 15 runway
//   ends; beyond that the shortest runways are left out whole. Airports are
//   sorted by identifier.
// siddata.fmc / stardata.fmc — per airport its records
//   "KSEA NAME QUALIFIER COUNT WPT1 .. WPTn" one after another, then one
//   closing record "KSEA END - 0": the gauge never offers the last record it
//   reads for an airport, so the closing record keeps every real one visible.
//   At most 48 procedures per airport (the SIDs/STARs pages show 48) and 12
//   waypoints per procedure, each of which has a navdata.fmc record within
//   400 nm of the airport (the gauge takes no farther match).
// airways.txt — not the gauge's: the host's airways for route strings (see
//   airways_step.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "navimport/build_steps.h"

namespace navimport {

using namespace detail;

namespace detail {

bool printable_word(std::string_view w) {
    if (w.empty()) return false;
    for (char c : w) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) return false;
    }
    return true;
}

bool reads_as_latlon(std::string_view ident) {
    return ident.size() >= LATLON_FORM_LENGTH && (ident[0] == 'N' || ident[0] == 'S');
}

// Why an identifier cannot be a navdata.fmc identifier; empty when it can.
std::string ident_problem(std::string_view ident, size_t max_length) {
    if (!printable_word(ident)) return "identifier with non-ASCII or control bytes";
    if (ident.size() > max_length) return "identifier longer than " + std::to_string(max_length) + " characters";
    if (reads_as_latlon(ident)) return "identifier the FMC would read as a typed latitude/longitude";
    return {};
}

bool valid_position(double lat, double lon) {
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90.0 && std::fabs(lon) <= 180.0;
}

// "N 47 26.122": hemisphere, whole degrees, minutes to a thousandth (about
// 2 m), rounded once so that 59.9996 minutes carry into the degrees.
void append_coordinate(std::string& out, double value, char positive, char negative) {
    long long thousandths = std::llround(std::fabs(value) * 60000.0);
    char hemi = (value < 0 && thousandths != 0) ? negative : positive;
    long long degrees = thousandths / 60000, rest = thousandths % 60000;
    // Formatted by hand: this runs for every record of the world.
    char buf[32];
    char* p = buf;
    *p++ = hemi;
    *p++ = ' ';
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + degrees % 10);
        degrees /= 10;
    } while (degrees > 0);
    while (n > 0) *p++ = digits[--n];
    *p++ = ' ';
    long long minutes = rest / 1000, fraction = rest % 1000;
    *p++ = static_cast<char>('0' + minutes / 10);
    *p++ = static_cast<char>('0' + minutes % 10);
    *p++ = '.';
    *p++ = static_cast<char>('0' + fraction / 100);
    *p++ = static_cast<char>('0' + fraction / 10 % 10);
    *p++ = static_cast<char>('0' + fraction % 10);
    out.append(buf, static_cast<size_t>(p - buf));
}

void append_position(std::string& out, double lat, double lon) {
    append_coordinate(out, lat, 'N', 'S');
    out += ' ';
    append_coordinate(out, lon, 'E', 'W');
}

}  // namespace detail

namespace {

// The airport's reference position: the 1100 datum when given, else the
// centre of the box around its runway ends, else (no land runways) where its
// water runway, helipad or tower viewpoint is.
bool reference_position(Airport& a) {
    if (a.has_datum_lat && a.has_datum_lon && valid_position(a.datum_lat, a.datum_lon)) {
        a.lat = a.datum_lat;
        a.lon = a.datum_lon;
        return true;
    }
    if (a.runways.empty()) {
        a.lat = a.fallback_lat;
        a.lon = a.fallback_lon;
        return a.has_fallback && valid_position(a.lat, a.lon);
    }
    double lat_min = 90, lat_max = -90, lon_min = 0, lon_max = 0;
    double lon0 = a.runways[0].end[0].lon;  // longitudes relative to it, so the 180th meridian does no harm
    for (const Runway& r : a.runways)
        for (const RunwayEnd& e : r.end) {
            double dl = std::remainder(e.lon - lon0, 360.0);
            lat_min = std::min(lat_min, e.lat);
            lat_max = std::max(lat_max, e.lat);
            lon_min = std::min(lon_min, dl);
            lon_max = std::max(lon_max, dl);
        }
    a.lat = (lat_min + lat_max) / 2;
    a.lon = std::remainder(lon0 + (lon_min + lon_max) / 2, 360.0);
    if (a.lon == -180.0) a.lon = 180.0;
    return valid_position(a.lat, a.lon);
}

// The options make sense together.
bool check_options(Import& im) {
    const Options& options = im.options;
    for (const std::string* p : {&options.sources.apt, &options.sources.nav, &options.sources.fix})
        if (p->empty()) return im.fail("apt.dat, nav.dat and fix.dat must all be given");
    if (options.region.kind == Region::Kind::around_airports &&
        (options.region.airports.empty() || !(options.region.radius_nm > 0)))
        return im.fail("a region around airports needs at least one airport and a radius above 0 nm");
    if (options.region.kind == Region::Kind::box &&
        !(options.region.south <= options.region.north))
        return im.fail("the region box has its south edge north of its north edge");
    return true;
}

bool read_inputs(Import& im) {
    const Options& options = im.options;
    Report& report = im.report;
    Tally& rejected = im.rejected;
    const ProgressFn& progress = im.options.progress;
    // nav.dat and fix.dat are read on a second thread while apt.dat, by far
    // the largest, is read on this one.
    NavData& nav = im.nav;
    FixData& fix = im.fix;
    Tally nav_rejected;
    std::string nav_error;
    bool nav_ok = false;
    std::mutex progress_lock;
    ProgressFn shared_progress;
    if (progress)
        shared_progress = [&](const std::string& stage, double f) {
            std::lock_guard<std::mutex> hold(progress_lock);
            progress(stage, f);
        };
    // Unless the region is drawn around airports, navdata.fmc needs nothing
    // from apt.dat and is built on that thread too.
    const bool want_procedures = im.want_procedures = !options.sources.cifp_dir.empty();
    const bool region_needs_airports = im.region_needs_airports =
        options.region.kind == Region::Kind::around_airports;
    const RegionTest& region = im.region;
    NavdataOut& navout = im.navout;
    std::thread nav_reader([&] {
        nav_ok = read_nav(options.sources.nav, nav, nav_rejected, nav_error, shared_progress) &&
                 read_fix(options.sources.fix, fix, nav_rejected, nav_error, shared_progress);
        if (nav_ok && !region_needs_airports) build_navdata(nav, fix, region, want_procedures, navout);
    });
    AptData& apt = im.apt;
    bool apt_ok = read_apt(options.sources.apt, apt, rejected, im.error, shared_progress);
    nav_reader.join();
    if (!apt_ok) return false;
    if (!nav_ok) return im.fail(nav_error);
    rejected.merge(nav_rejected);
    if (!options.sources.awy.empty()) {
        if (!read_awy(options.sources.awy, im.awy, rejected, im.error)) return false;
        report.awy_version = im.awy.version;
    }
    report.apt_version = apt.version;
    report.nav_version = nav.version;
    report.fix_version = fix.version;
    return true;
}

// Every airport's reference position; a region around airports gets its centres.
bool place_region(Import& im) {
    const Options& options = im.options;
    AptData& apt = im.apt;
    std::vector<bool>& has_position = im.has_position;
    has_position.assign(apt.airports.size(), false);
    // Airports by identifier (the first of each), for the region's centres
    // and the CIFP files' airports.
    std::unordered_map<std::string, size_t>& first_airport = im.first_airport;
    for (size_t i = 0; i < apt.airports.size(); ++i) {
        has_position[i] = reference_position(apt.airports[i]);
        if (im.region_needs_airports || im.want_procedures) first_airport.emplace(apt.airports[i].ident, i);
    }
    for (const std::string& id : options.region.airports) {
        auto it = first_airport.find(id);
        if (options.region.kind != Region::Kind::around_airports) break;
        if (it == first_airport.end() || !has_position[it->second])
            return im.fail("region airport " + id + " is not in " + options.sources.apt + " (or has no position)");
        im.region.centres.emplace_back(apt.airports[it->second].lat, apt.airports[it->second].lon);
    }
    return true;
}

bool write_outputs(Import& im) {
    const Options& options = im.options;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(options.output_dir, ec);
    std::vector<fs::path> temps;
    auto remove_temps = [&] {
        for (const fs::path& t : temps) fs::remove(t, ec);
    };
    for (const OutputFile& out : im.outputs) {
        fs::path tmp = fs::path(options.output_dir) / (out.name + ".tmp");
        temps.push_back(tmp);
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(out.text.data(), static_cast<std::streamsize>(out.text.size()));
        f.flush();
        if (!f) {
            remove_temps();
            return im.fail("cannot write " + tmp.string());
        }
    }
    for (size_t i = 0; i < im.outputs.size(); ++i) {
        fs::path final_path = fs::path(options.output_dir) / im.outputs[i].name;
        fs::rename(temps[i], final_path, ec);
        if (ec) {
            remove_temps();
            return im.fail("cannot replace " + final_path.string() + ": " + ec.message());
        }
        im.report.files_written.push_back(final_path.string());
    }
    return true;
}

}  // namespace

Sources flightgear_sources(const std::string& fg_root) {
    Sources s{fg_root + "/Airports/apt.dat.gz", fg_root + "/Navaids/nav.dat.gz", fg_root + "/Navaids/fix.dat.gz", {},
              fg_root + "/Navaids/awy.dat.gz"};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(s.awy, ec)) s.awy.clear();  // a data folder without airways
    return s;
}

Sources xplane_sources(const std::string& root) {
    Sources s{root + "/Resources/default scenery/default apt dat/Earth nav data/apt.dat",
              root + "/Resources/default data/earth_nav.dat",
              root + "/Resources/default data/earth_fix.dat",
              root + "/Resources/default data/CIFP",
              {}};
    std::error_code ec;
    if (!std::filesystem::is_directory(s.cifp_dir, ec)) s.cifp_dir.clear();  // older versions have none
    s.awy = root + "/Resources/default data/earth_awy.dat";
    if (!std::filesystem::is_regular_file(s.awy, ec)) s.awy.clear();
    return s;
}

Report import_navdata(const Options& options) {
    Import im(options);
    const ProgressFn& progress = options.progress;
    auto failed = [&im] {
        im.report.ok = false;
        im.report.error = im.error;
        return im.report;
    };
    if (!check_options(im) || !read_inputs(im) || !place_region(im)) return failed();
    if (progress) progress("writing", 0.0);
    finish_navdata(im);
    build_airdata(im);
    if (!build_procedures(im)) return failed();
    build_airways(im);
    if (!write_outputs(im)) return failed();
    if (progress) progress("writing", 1.0);
    im.report.rejected = im.rejected.list();
    im.report.merged = im.merged.list();
    im.report.ok = true;
    return im.report;
}

std::string format_report(const Report& r) {
    std::string s;
    if (!r.ok) return "import failed: " + r.error + "\n";
    char buf[256];
    std::snprintf(buf, sizeof buf, "inputs: apt.dat %d, nav.dat %d, fix.dat %d\n", r.apt_version, r.nav_version,
                  r.fix_version);
    s += buf;
    std::snprintf(buf, sizeof buf, "navdata.fmc: %ld records, %ld identifiers\n", r.navdata_records, r.navdata_idents);
    s += buf;
    std::snprintf(buf, sizeof buf, "airdata.fmc: %ld airports, %ld runway ends (%ld with ILS frequency)\n", r.airports,
                  r.runway_ends, r.runway_ends_with_ils);
    s += buf;
    if (r.procedures_written) {
        std::snprintf(buf, sizeof buf, "siddata.fmc: %ld SIDs; stardata.fmc: %ld STARs\n", r.sids, r.stars);
        s += buf;
    } else {
        s += "siddata.fmc, stardata.fmc: not written (no CIFP folder given)\n";
    }
    if (r.airways_written) {
        std::snprintf(buf, sizeof buf, "airways.txt: %ld legs of %ld airways (awy.dat %d)\n", r.airway_legs, r.airways,
                      r.awy_version);
        s += buf;
    } else {
        s += "airways.txt: not written (no awy.dat given)\n";
    }
    if (r.outside_region > 0) {
        std::snprintf(buf, sizeof buf, "outside the region: %ld records\n", r.outside_region);
        s += buf;
    }
    auto list = [&](const char* title, const std::vector<ReasonCount>& reasons) {
        if (reasons.empty()) return;
        s += title;
        for (const ReasonCount& rc : reasons) {
            std::snprintf(buf, sizeof buf, "  %7ld  %s", rc.count, rc.reason.c_str());
            s += buf;
            if (!rc.examples.empty()) {
                s += " (e.g.";
                for (const std::string& e : rc.examples) s += " " + e;
                s += ")";
            }
            s += '\n';
        }
    };
    list("left out, cannot be represented:\n", r.rejected);
    list("folded into another record:\n", r.merged);
    return s;
}

}  // namespace navimport
