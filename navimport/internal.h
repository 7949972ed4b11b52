// Internals of the importer shared by its source files: the input line
// reader, the records read from the X-Plane files, and the rejection tally.
// Nothing outside navimport/ includes this header.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "navimport/navimport.h"

namespace navimport::detail {

// Reads a file line by line, gzip-compressed or plain (zlib tells them apart
// by the magic bytes). Lines come without their "\n" and without a trailing
// "\r", so CRLF files read like LF files. A line stays valid until the next
// call.
class LineSource {
public:
    LineSource() = default;
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;
    ~LineSource();

    // With `background`, a second thread inflates the file ahead of the
    // reader (for a large file, so that inflating and parsing overlap).
    bool open(const std::string& path, std::string& error, bool background = false);
    bool next(std::string_view& line);
    // Share of the file read so far (by its bytes on disk), 0..1.
    double fraction() const;
    bool failed() const { return failed_; }

private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        size_t size = 0;
    };

    bool refill();
    // Inflates up to `capacity` bytes; 0 at the end of the file, -1 on error
    // (a damaged or truncated stream).
    long inflate_into(char* dst, size_t capacity);
    void produce();  // the background thread

    void* file_ = nullptr;            // gzFile
    std::unique_ptr<char[]> buffer_;  // not zero-filled: it is written before it is read
    size_t capacity_ = 0;
    size_t chunk_ = 0;                // bytes inflated at a time, by the file's size
    size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    uint64_t file_size_ = 0;

    // Background inflating: full chunks travel from the thread to the reader
    // through `ready_`, empty ones back through `spare_`.
    bool background_ = false;
    std::thread producer_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Chunk> ready_, spare_;
    bool produced_all_ = false, produce_failed_ = false, stop_ = false;
    std::atomic<double> produced_fraction_{0.0};
};

// The words of a line (split on blanks and tabs), at most max_words of them;
// returns how many. The rest of the line after word k starts at words[k].data().
int split_words(std::string_view line, std::string_view* words, int max_words);

// Great-circle distance in nautical miles (Earth radius 3440.065 nm).
double distance_nm(double lat1, double lon1, double lat2, double lon2);

// Tally of records left out, by reason, with a few examples each.
class Tally {
public:
    void add(const std::string& reason, std::string_view example, long count = 1);
    std::vector<ReasonCount> list() const;
    // Adds another tally's counts and (up to the limit) examples.
    void merge(const Tally& other);

private:
    std::map<std::string, ReasonCount> by_reason_;
};

// ---------------------------------------------------------------------------
// Records as read from the X-Plane files.

struct Point {               // a fix or navaid, one future navdata.fmc line
    std::string ident;
    std::string desc;        // already one word, at most 26 characters
    double lat = 0, lon = 0; // degrees
    int nav_type = 0;        // nav.dat row code; 0 for fixes
    std::string region;      // ICAO region of the 1100 files ("K1"); "" in the older ones
};

struct RunwayEnd {
    std::string ident;       // "16L"
    double lat = 0, lon = 0;
};

struct Runway {
    RunwayEnd end[2];
    int surface = 0;         // apt.dat surface code
    double length_ft = 0;    // threshold to threshold, feet
};

struct Airport {
    std::string ident;
    std::string name;        // as in the file (blanks kept)
    int row_code = 1;        // 1 land airport, 16 seaplane base, 17 heliport
    bool has_datum_lat = false, has_datum_lon = false;
    double datum_lat = 0, datum_lon = 0;
    // Where a seaplane base or heliport is: its first water runway end,
    // helipad or tower viewpoint (used only without land runways or datum).
    bool has_fallback = false;
    double fallback_lat = 0, fallback_lon = 0;
    double lat = 0, lon = 0; // reference position, set after reading
    std::vector<Runway> runways;
};

struct Localizer {           // nav.dat rows 4 and 5
    std::string airport;
    std::string runway;
    int freq = 0;            // 10 kHz units: 11090 is 110.90 MHz
    bool ils = false;        // its name says ILS (preferred over LDA/SDF/LOC)
};

struct AptData {
    int version = 0;
    std::deque<Airport> airports;  // a deque: growing it moves nothing
};

struct NavData {
    int version = 0;
    std::deque<Point> points;
    std::vector<Localizer> localizers;
};

struct FixData {
    int version = 0;
    std::deque<Point> points;
};

// One leg of a CIFP procedure that names a fix.
struct ProcedureSegment {
    char route_type = 0;       // ARINC 424 route type character
    std::string transition;    // runway ("RW16L", "RW16B", "ALL") or transition name
    std::vector<std::string> fixes;
};

struct CifpProcedure {
    std::string ident;
    std::vector<ProcedureSegment> segments;  // in order of first appearance
};

struct CifpAirport {
    std::string airport;
    std::vector<CifpProcedure> sids, stars;
};

// One segment of awy.dat: version 640 gives both ends' positions, 1100 their
// region and kind (11 fix, 2 NDB, 3 VOR), to be found in nav.dat and fix.dat.
struct AwyEnd {
    std::string ident, region;
    int type = 0;
    double lat = 0, lon = 0;
    bool has_position = false;
};
struct AwySegment {
    AwyEnd from, to;
    bool one_way = false;            // flown only from `from` to `to`
    std::vector<std::string> names;  // the airways sharing the segment ("V23-V287")
};
struct AwyData {
    int version = 0;
    std::vector<AwySegment> segments;
};

using ProgressFn = std::function<void(const std::string&, double)>;

bool read_apt(const std::string& path, AptData& out, Tally& rejected, std::string& error,
              const ProgressFn& progress);
bool read_nav(const std::string& path, NavData& out, Tally& rejected, std::string& error,
              const ProgressFn& progress);
bool read_fix(const std::string& path, FixData& out, Tally& rejected, std::string& error,
              const ProgressFn& progress);
bool read_awy(const std::string& path, AwyData& out, Tally& rejected, std::string& error);
bool read_cifp_file(const std::string& path, const std::string& airport, CifpAirport& out,
                    std::string& error);

// The description word: blanks become '_', letters with accents lose them,
// other bytes outside printable ASCII become '?', cut to 26 characters.
std::string description_word(std::string_view type, std::string_view name);

}  // namespace navimport::detail
