// Flight plans in and out of the flight management gauge's plan library.
//
// The gauge keeps stored routes in one text file, "FMSplans.fmc" (see
// fmc/route/plan_library.cpp for its format). This library reads the route
// files pilots keep from other tools, turns them into plans the gauge can
// recall, adds them to a library exactly as the gauge's own STORE would, and
// writes any stored plan back out in those formats:
//
//   fms     X-Plane 11/12 flight plan ("1100 Version"; the older "3 version"
//           is read too)
//   lnmpln  Little Navmap flight plan (XML)
//   gpx     GPX 1.1 route (XML, <rte>/<rtept>)
//   fgfp    FlightGear route-manager flight plan (XML PropertyList)
//   pln     the XML flight plan of the FSX / Prepar3D / MSFS family
//   fpl     Garmin FlightPlan v1 (XML: a waypoint table and a route)
//
// The formats are one table (formats() below, its rows in formats.cpp):
// every place that names them walks it. Route strings as pilots paste them
// ("KSEA SUMMA1 SEA J70 ELMAA KPDX", with airways from the host's airway
// file) are read by read_route_string.
//
// Each reader documents its accepted form at the top of its file. Every
// failure is a FlightPlanError whose text is one line naming the file and,
// where it applies, the line or element: "route.fms:7: latitude 95.0 out of
// range". Nothing is written before a whole import has succeeded.
//
// A point the file places (gives a position) whose name the gauge cannot
// store (a blank, a character the CDU cannot show, more than 26 characters)
// is stored under a name made from it: its letters and digits, upper case,
// cut to 26 characters (12 for the two airports, so that the plan's name
// DEPT*DEST fits), or, when none are left, the name the gauge gives a typed
// position ("N47W122"). Each such renaming is one note line of the import.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace flightplan {

class FlightPlanError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// The plan as the gauge stores it.

struct Entry {
    std::string ident;      // no white space, at most 26 characters
    double lat_deg = 0;     // north positive
    double lon_deg = 0;     // east positive
    int alt_ft = 0;         // 0: none
};

struct Plan {
    std::vector<Entry> entries;      // departure airport, waypoints, destination airport; a SID's
                                     // waypoints carry "SD|" before their identifier, a STAR's "SR|"
    std::string departure_runway;    // runway idents as the airport database writes them ("16L"); "" none
    std::string destination_runway;
    std::string sid;                 // procedure labels as the gauge makes them (procedure_label)
    std::string star;

    // "DEPT*DEST", the name the gauge gives a stored plan.
    std::string name() const;
};

// Limits the gauge sets on a plan it can recall.
constexpr size_t MAX_ENTRIES = 54;        // route entries 0..53
constexpr size_t MAX_WORD_CHARS = 26;     // identifiers, runways, labels, the plan name
constexpr size_t MAX_LISTED_PLANS = 60;   // plans the FLIGHT PLANS pages can list and recall
constexpr const char* SID_PREFIX = "SD|";  // before the identifier of a SID's waypoint in a route
constexpr const char* STAR_PREFIX = "SR|";

// The label the gauge gives a picked procedure: the first 13 - n characters
// of its name, ".", and its qualifier of n characters (the runway, "ALL");
// without a qualifier the name's first 13 characters.
std::string procedure_label(const std::string& name, const std::string& qualifier);

// An identifier without its "SD|" or "SR|" prefix.
std::string without_procedure_prefix(const std::string& ident);

// ---------------------------------------------------------------------------
// The gauge's databases: the host's one read of them, by the gauge's rules,
// for positions a route file does not give, the kind of each point written
// out, the browser cockpit's map and route; the procedures of the SID and
// STAR databases and the host's airway file, for route strings.

// The host's airway file beside the gauge's databases, written by the
// importer (navimport/README.md): one segment a line,
//   AIRWAY FROM FROM_LAT FROM_LON TO TO_LAT TO_LON WAY
// positions in decimal degrees (north and east positive), WAY "both" (flown
// either way) or "oneway" (only from FROM to TO). Lines of other forms are
// skipped.
constexpr const char* AIRWAY_FILE = "airways.txt";

enum class ProcedureKind { Sid, Star };

// A SID or STAR as the gauge's procedure table holds it.
struct Procedure {
    std::string name;       // "SEAW1", "LGTNG2.PIE"
    std::string qualifier;  // "16L", "ALL"
    std::vector<std::string> waypoints;
    bool operator==(const Procedure&) const = default;
};

class Databases {
public:
    // Reads "airdata.fmc", "navdata.fmc", "siddata.fmc", "stardata.fmc" and
    // the airway file from `folder`; a missing file leaves its part empty (an
    // identifier then cannot be resolved).
    static Databases load(const std::filesystem::path& folder);
    // The same from the files' texts.
    static Databases parse(std::string_view airdata_text, std::string_view navdata_text);

    struct Record {
        std::string kind;     // navdata description word ("FIX", "VOR_...", "NDB_..."); airports: their name word
        double lat_deg, lon_deg;
    };
    // The first airport record of an identifier, as the gauge finds it.
    std::optional<Record> airport(const std::string& ident) const;
    // The records of a waypoint identifier the gauge can see: the first run
    // of consecutive lines, at most 12.
    std::vector<Record> waypoints(const std::string& ident) const;
    // Of those, the one nearest to a point by the gauge's great-circle
    // distance; on equal distances the later record, as the gauge picks.
    // `within_nm`: a record this far or farther is never taken (the gauge's
    // limit for a procedure's waypoints); 0 for no limit.
    std::optional<Record> nearest_waypoint(const std::string& ident, double lat_deg, double lon_deg,
                                           double within_nm = 0) const;

    // The procedures the gauge's SIDs or STARs pages list for an airport, in
    // its order (read_procedures below), at most the 48 the pages show.
    std::vector<Procedure> procedures(ProcedureKind kind, const std::string& airport) const;

    // One leg of an airway, in the direction it may be flown.
    struct AirwayPoint {
        std::string ident;
        double lat_deg, lon_deg;
    };
    struct AirwayLeg {
        AirwayPoint from, to;
    };
    bool has_airway(const std::string& name) const { return airways_.count(name) != 0; }
    // The legs of an airway (a two-way segment gives a leg each way).
    const std::vector<AirwayLeg>& airway(const std::string& name) const;

    // Every record of both files in file order, airports first (also those
    // the gauge never sees, a later run of an identifier): what a map shows.
    struct Point {
        std::string ident;
        std::string description;   // the airport's name word, or the waypoint's description word
        bool airport = false;
        double lat_deg = 0, lon_deg = 0;
    };
    const std::vector<Point>& points() const { return points_; }

private:
    friend size_t check_database(const std::string& name, std::string_view text);
    void read_airways(std::string_view text);

    std::map<std::string, Record> airports_;                // first record of each identifier
    std::map<std::string, std::vector<Record>> waypoints_;  // first run of each identifier
    std::vector<Point> points_;
    std::string sid_text_, star_text_;                      // the procedure databases as read
    std::map<std::string, std::vector<AirwayLeg>> airways_; // by airway name
};

// The SIDs or STARs the gauge offers for `airport` from the text of its
// "siddata.fmc" or "stardata.fmc", in its table's order, read by its rules:
// records "AIRPORT NAME QUALIFIER COUNT WAYPOINT..."; the airport's first
// group of records (read on to a later group while only one was taken),
// at most 54 records and 12 waypoints each, and the last record taken not
// offered. Empty when the gauge would find none (or say DATA NOT FOUND).
std::vector<Procedure> read_procedures(std::string_view text, const std::string& airport);

// The waypoints of the procedure of that name and qualifier the gauge offers
// from a SID or STAR database file; nothing when it offers none such or the
// file cannot be read.
std::optional<std::vector<std::string>> read_procedure(const std::filesystem::path& file, const std::string& airport,
                                                       const std::string& name, const std::string& qualifier);

// A file offered as one of the gauge's databases (by its file name:
// "navdata.fmc", "airdata.fmc", "siddata.fmc" or "stardata.fmc") or as the
// airway file: the number of records (airway legs) that can be used in it. Throws FlightPlanError naming the file
// and the fault for any other name, a file that is not text, or one without
// a single record of its database's form.
size_t check_database(const std::string& name, std::string_view text);

// ---------------------------------------------------------------------------
// Route files.

enum class Format { Fms, Lnmpln, Gpx, Fgfp, Pln, Fpl };

// One row of the table of formats.
struct FormatInfo {
    Format format;
    const char* name;         // the word of --format, the API and downloads: "fms"
    const char* title;        // for people: "X-Plane .fms"
    const char* extensions;   // file name endings, blank-separated, the first one written (".fgfp .xml")
    const char* xml_root;     // the root element of an XML format; nullptr for a text format
    const char* first_words;  // a text format's possible first words, blank-separated ("I A")
};

// Every format, in the order they are offered.
const std::vector<FormatInfo>& formats();
const FormatInfo& format_info(Format f);

// The format's name; format_by_name also takes an extension without its
// dot ("xml" for fgfp, "fgfp").
std::string_view format_name(Format f);
std::optional<Format> format_by_name(std::string_view name);

// The format of a file: from its extension (any case), else from its content
// (the first word of a text format; the XML root element). ".xml" is every
// XML format's ending, so there the content decides too. Throws when neither
// tells.
Format detect_format(const std::string& file_name, std::string_view text);

// Reads a route file held in memory into a plan: positions from the file, or
// else from `db` (the record nearest the previous point); altitudes in feet.
// `file_name` only names the file in messages. Each point renamed (see the
// top) adds a line to `notes`. Throws FlightPlanError.
Plan read_plan(std::string_view text, const std::string& file_name, Format format, const Databases& db,
               std::vector<std::string>* notes = nullptr);

// Reads a route file from disk (format detected).
Plan read_plan_file(const std::filesystem::path& file, const Databases& db, std::vector<std::string>* notes = nullptr);

// Reads a route string as pilots paste it from a briefing (see
// route_string.cpp for its words): the departure and destination airports
// are its first and last words, or `from` and `to` when given (the route
// field of a filed flight plan holds neither). Refused with the word named,
// as "route: word 3 (V23): ...". Notes as read_plan.
struct RouteEnds {
    std::string from, to;   // "" when the string holds them
};
Plan read_route_string(std::string_view route, const RouteEnds& ends, const Databases& db,
                       std::vector<std::string>* notes = nullptr);

// Writes a plan in a format. Points are written as the kind their database
// record has (airports at the two ends, VOR, NDB, fix), a point with no
// record as a latitude/longitude point; a procedure waypoint without its
// "SD|"/"SR|" prefix (a .pln marks it as the SID's or STAR's instead).
std::string write_plan(const Plan& plan, Format format, const Databases& db);

// ---------------------------------------------------------------------------
// The plan library file.

// The plans of a library in file order, read as the gauge recalls them. A
// plan the gauge could not recall (a damaged header or too few entry lines)
// is listed with no entries.
struct StoredPlan {
    std::string name;
    Plan plan;
};
std::vector<StoredPlan> read_library(std::string_view library_text);

// The library after the gauge's STORE of `plan`: the plan inserted before the
// first plan whose name is not less than its name, every older plan copied
// as the gauge copies it. Throws FlightPlanError (naming `library_name`) when
// the library already holds MAX_LISTED_PLANS plans or the plan cannot be
// stored (see check_plan).
std::string store_into_library(std::string_view library_text, const Plan& plan,
                               const std::string& library_name);

// Refuses a plan the gauge could not store and recall: fewer than 2 or more
// than MAX_ENTRIES entries, an identifier, runway or name that is empty,
// longer than MAX_WORD_CHARS or holds white space or control characters, an
// identifier prefixed twice ("SR|SR|M"), a position out of range. `where`
// starts each message.
void check_plan(const Plan& plan, const std::string& where);

// Reads a library file as the gauge does (text mode); a missing file is an
// empty library.
std::string load_library(const std::filesystem::path& library);

// Replaces the library file in one step as the gauge does: the new text goes
// into "FMStmp.fmc" beside it, which is flushed to disk and renamed over the
// library. On failure the library is left as it was and FlightPlanError is
// thrown.
void replace_library(const std::filesystem::path& library, std::string_view library_text);

// Imports route files into a library: every file is read and stored in turn
// in memory, and the library is replaced once at the end, so one bad file
// leaves the library byte for byte as it was. Returns the plans' names.
std::vector<std::string> import_files(const std::vector<std::filesystem::path>& files,
                                      const std::filesystem::path& library, const Databases& db,
                                      std::vector<std::string>* notes = nullptr);

// Stores plans into a library in one replacement of the file, all or none.
void store_plans(const std::vector<Plan>& plans, const std::filesystem::path& library);

// ---------------------------------------------------------------------------
// Flown tracks: where an aircraft went, for viewers of GPX and KML files.

// One position of a flight. `time_s` counts seconds from midnight of the
// track's first day, TRACK_DATE (the simulator's clock has no date): a
// clock of 09:00:00.5 on the first day is 32400.5, on the next 118800.5.
struct TrackPoint {
    double time_s = 0;
    double lat_deg = 0, lon_deg = 0;   // north, east positive
    double alt_ft = 0;
};
constexpr const char* TRACK_DATE = "2000-01-01";

// A waypoint of the route flown, by its identifier as the gauge shows it.
struct TrackWaypoint {
    std::string ident;
    double lat_deg = 0, lon_deg = 0;
};

struct FlownTrack {
    std::string name;                              // what viewers call it
    std::vector<std::vector<TrackPoint>> segments; // one per placement of the aircraft, in time order
    std::vector<TrackWaypoint> route;              // the route as it was flown
};

// GPX 1.1: the route as an <rte> (when it holds two points or more; the
// project's GPX reader reads it back as a plan), the segments as one <trk>
// of <trkseg>s whose <trkpt>s carry <ele> in metres and <time> as UTC
// ("2000-01-01T09:00:00.000Z"). Positions to six decimals.
std::string write_track_gpx(const FlownTrack& track);
// KML 2.2: each segment a <LineString> with absolute altitudes in metres
// (longitude,latitude,altitude), the route's waypoints as <Placemark>s.
std::string write_track_kml(const FlownTrack& track);
// "2000-01-01T09:00:00.000Z" for a TrackPoint::time_s.
std::string track_time_text(double time_s);

// Thins a track as it is flown, keeping what a viewer needs: a point is
// left out when the straight line in time between the points kept on
// either side of it passes it within `horizontal_m` north-south and east-
// west and within `vertical_m` up and down (the sleeve method: each new
// point narrows, per axis, the range of rates of change from the last kept
// point that stay within those bounds of every point since, so each point
// costs the same whatever the length of the leg). Straight legs at a steady
// speed, climb or descent shrink to their ends; turns and level-offs keep
// their shape. At least one point is kept every `max_gap_s` seconds.
class TrackThinner {
public:
    struct Tolerance {
        double horizontal_m = 10.0;
        double vertical_m = 3.0;
        double max_gap_s = 60.0;
    };
    TrackThinner() = default;
    explicit TrackThinner(Tolerance tolerance) : tolerance_(tolerance) {}

    // The next point; one whose time is not later than the last one's is
    // passed over.
    void add(const TrackPoint& point);
    // The points kept, and the last one seen.
    std::vector<TrackPoint> points() const;
    size_t kept() const { return kept_.size() + (pending_ ? 1 : 0); }
    size_t seen() const { return seen_; }

private:
    void anchor_at(const TrackPoint& point);
    void start_ranges(const TrackPoint& point);
    // Metres east, north and up of the anchor.
    void offsets(const TrackPoint& point, double out[3]) const;

    Tolerance tolerance_;
    std::vector<TrackPoint> kept_;
    std::optional<TrackPoint> pending_;     // the last point seen, not yet kept
    double low_[3] = {}, high_[3] = {};     // rates (metres a second) from the anchor that hold every point since
    double metres_per_lon_deg_ = 0;         // at the anchor's latitude
    size_t seen_ = 0;
};

} // namespace flightplan
