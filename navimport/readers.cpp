// Readers of the X-Plane navigation data files.
//
// Accepted formats (all files: an optional first line "I" or "A", then a line
// that begins with the version number, then one record per line, up to a line
// "99"; blank lines are skipped, CRLF reads like LF; fields are separated by
// blanks or tabs; a file without its closing "99" is refused as truncated):
//
// apt.dat 1000 / 1100 (and later versions with the same rows):
//   1 <elev> <tower> <deprecated> <ident> <name...>     land airport
//   16 ... / 17 ...                                      seaplane base / heliport
//   100 <width> <surface> <shoulder> <smooth> <centre lights> <edge lights>
//       <signs> then for each end: <ident> <lat> <lon> <displaced> <blastpad>
//       <markings> <approach lights> <tdz> <reil>        land runway
//   1302 datum_lat <lat> / 1302 datum_lon <lon>          reference point (1100)
//   101 <width> <buoys> <ident> <lat> <lon> ...          water runway  } position of an
//   102 <ident> <lat> <lon> ...                           helipad       } airport without
//   14 <lat> <lon> ...                                    viewpoint     } land runways
//   every other row is skipped.
// nav.dat 810:  <type> <lat> <lon> <elev> <freq> <range> <param> <ident> <name...>
//   localizers (4, 5): ... <ident> <airport> <runway> <name...>
// nav.dat 1100: <type> <lat> <lon> <elev> <freq> <range> <param> <ident>
//   <terminal area> <region> <name...>; localizers: ... <ident> <airport>
//   <region> <runway> <name...>
//   Types read: 2 NDB, 3 VOR, 4 ILS localizer, 5 standalone localizer,
//   12 and 13 DME; the rest (glideslopes, markers, GBAS...) is skipped.
// fix.dat 600:  <lat> <lon> <ident>
// fix.dat 1100: <lat> <lon> <ident> <terminal area> <region> [<type>...]
// awy.dat 640:  <ident> <lat> <lon> <ident> <lat> <lon> <level> <base> <top> <names>
// awy.dat 1100: <ident> <region> <type> <ident> <region> <type> <direction>
//   <level> <base> <top> <names>; type 11 fix, 2 NDB, 3 VOR; direction N both
//   ways, F only from the first point, B only from the second; names the
//   airways that share the segment joined by "-" ("V23-V287")
// CIFP <airport>.dat: lines "SID:<seq>,<route type>,<procedure>,<transition>,
//   <fix>,<region>,<section>,<subsection>,..." and the same with "STAR:", each
//   ended by ';'; other lines (APPCH:, RWY:, PRDAT:) are skipped. Legs without
//   a fix and legs to a runway or airport are not waypoints.
//
// Identifiers and names are kept as they stand here; what the gauge cannot
// read is sorted out when the databases are built. Every word copied is a
// std::string, so nothing here is bounded by a fixed buffer.
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "navimport/internal.h"

namespace navimport::detail {

namespace {

// Bytes inflated per refill: a whole chunk for a large file, as little as a
// few pages for the small ones (a CIFP folder holds a file per airport).
constexpr size_t READ_CHUNK = 1 << 20;
constexpr size_t MIN_READ_CHUNK = 1 << 14;
constexpr double EARTH_RADIUS_NM = 3440.065;
constexpr double PI = 3.141592653589793;
constexpr size_t DESCRIPTION_MAX = 26;  // longest word the gauge reads whole
constexpr size_t EXAMPLES = 5;          // examples kept per reason of the tally

bool parse_double(std::string_view text, double& value) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(value);
}

bool parse_int(std::string_view text, int& value) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The rest of the line from word k on (empty when there are fewer words).
std::string_view rest_from(std::string_view line, const std::string_view* words, int count, int k) {
    if (k >= count) return {};
    size_t start = static_cast<size_t>(words[k].data() - line.data());
    return trim(line.substr(start));
}

// Reads the header lines and returns the version number (0 when there is
// none). Leaves the source at the first record line.
int read_version(LineSource& src) {
    std::string_view line;
    while (src.next(line)) {
        std::string_view t = trim(line);
        if (t.empty()) continue;
        if (t == "I" || t == "A") continue;
        int version = 0;
        size_t digits = 0;
        while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
        if (digits == 0 || !parse_int(t.substr(0, digits), version)) return 0;
        return version;
    }
    return 0;
}

// Leading integer of a line (its row code) without splitting it.
bool row_code(std::string_view line, int& code) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    int value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        value = value * 10 + (line[i] - '0');
        if (value > 100000) return false;
        ++i;
    }
    if (i == start) return false;
    if (i < line.size() && line[i] != ' ' && line[i] != '\t') return false;
    code = value;
    return true;
}

void report_progress(const ProgressFn& progress, const std::string& stage, LineSource& src,
                     double& last) {
    if (!progress) return;
    double f = src.fraction();
    if (f - last >= 0.02) {
        last = f;
        progress(stage, f);
    }
}

// Whether a data file was read whole: no read error, and its closing line
// "99" was met (a file without it was cut short, and records are missing).
bool finished(const LineSource& src, bool ended, const std::string& path, std::string& error) {
    if (src.failed()) {
        error = path + ": read error (damaged or truncated gzip data)";
        return false;
    }
    if (!ended) {
        error = path + ": no closing line \"99\" (file truncated?)";
        return false;
    }
    return true;
}

// Latin-1 supplement letters (U+00C0..U+00FF) without their accents.
constexpr const char* LATIN1_BASE =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTs"   // U+00C0..U+00DF
    "aaaaaaaceeeeiiiidnooooo/ouuuuyty";  // U+00E0..U+00FF

}  // namespace

// ---------------------------------------------------------------------------

LineSource::~LineSource() {
    if (producer_.joinable()) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        producer_.join();
    }
    if (file_) gzclose(static_cast<gzFile>(file_));
}

bool LineSource::open(const std::string& path, std::string& error, bool background) {
    std::error_code ec;
    file_size_ = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "cannot read " + path + ": " + ec.message();
        return false;
    }
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    // Buffers in the measure of the file (a compressed one inflates beyond
    // its size on disk: the buffer is refilled as often as it takes, and a
    // line longer than a chunk grows it). Inflating ahead on a second thread
    // pays only when there is more than a chunk to read.
    chunk_ = std::max(MIN_READ_CHUNK, std::bit_ceil(static_cast<size_t>(std::min<uint64_t>(file_size_ + 1, READ_CHUNK))));
    gzbuffer(f, static_cast<unsigned>(std::min<size_t>(chunk_, 1 << 18)));
    file_ = f;
    capacity_ = chunk_ * 2;
    buffer_.reset(new char[capacity_]);
    background_ = background && file_size_ > chunk_;
    if (background_) producer_ = std::thread([this] { produce(); });
    return true;
}

long LineSource::inflate_into(char* dst, size_t capacity) {
    int got = gzread(static_cast<gzFile>(file_), dst, static_cast<unsigned>(capacity));
    if (got < 0) return -1;
    if (got == 0) {
        // A gzip stream cut short ends with Z_BUF_ERROR: data is missing.
        int errnum = 0;
        gzerror(static_cast<gzFile>(file_), &errnum);
        if (errnum != Z_OK) return -1;
    }
    return got;
}

void LineSource::produce() {
    constexpr size_t MAX_READY = 4;  // chunks inflated ahead of the reader
    for (;;) {
        Chunk chunk;
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [&] { return stop_ || ready_.size() < MAX_READY; });
            if (stop_) return;
            if (!spare_.empty()) {
                chunk = std::move(spare_.front());
                spare_.pop_front();
            }
        }
        if (!chunk.data) chunk.data.reset(new char[chunk_]);
        long got = inflate_into(chunk.data.get(), chunk_);
        z_off_t off = gzoffset(static_cast<gzFile>(file_));
        if (off >= 0 && file_size_ > 0)
            produced_fraction_ = std::min(1.0, static_cast<double>(off) / static_cast<double>(file_size_));
        std::lock_guard<std::mutex> hold(lock_);
        if (got <= 0) {
            produced_all_ = true;
            produce_failed_ = got < 0;
            changed_.notify_all();
            return;
        }
        chunk.size = static_cast<size_t>(got);
        ready_.push_back(std::move(chunk));
        changed_.notify_all();
    }
}

bool LineSource::refill() {
    if (eof_) return false;
    // Keep the unfinished line at the front and append after it.
    size_t keep = end_ - begin_;
    if (keep > 0 && begin_ > 0) std::memmove(buffer_.get(), buffer_.get() + begin_, keep);
    begin_ = 0;
    end_ = keep;
    if (capacity_ - end_ < chunk_) {  // a line longer than a chunk
        size_t bigger = end_ + chunk_;
        std::unique_ptr<char[]> grown(new char[bigger]);
        std::memcpy(grown.get(), buffer_.get(), end_);
        buffer_ = std::move(grown);
        capacity_ = bigger;
    }
    long got;
    if (!background_) {
        got = inflate_into(buffer_.get() + end_, chunk_);
    } else {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return !ready_.empty() || produced_all_; });
        if (ready_.empty()) {
            got = produce_failed_ ? -1 : 0;
        } else {
            Chunk chunk = std::move(ready_.front());
            ready_.pop_front();
            std::memcpy(buffer_.get() + end_, chunk.data.get(), chunk.size);
            got = static_cast<long>(chunk.size);
            spare_.push_back(std::move(chunk));
            changed_.notify_all();
        }
    }
    if (got <= 0) {
        failed_ = got < 0;
        eof_ = true;
        return false;
    }
    end_ += static_cast<size_t>(got);
    return true;
}

bool LineSource::next(std::string_view& line) {
    if (!file_) return false;
    for (;;) {
        const char* start = buffer_.get() + begin_;
        const void* nl = std::memchr(start, '\n', end_ - begin_);
        if (nl) {
            size_t len = static_cast<size_t>(static_cast<const char*>(nl) - start);
            begin_ += len + 1;
            if (len > 0 && start[len - 1] == '\r') --len;
            line = std::string_view(start, len);
            return true;
        }
        if (!refill()) {
            if (end_ > begin_) {  // last line without a line end
                size_t len = end_ - begin_;
                const char* s = buffer_.get() + begin_;
                begin_ = end_;
                if (len > 0 && s[len - 1] == '\r') --len;
                line = std::string_view(s, len);
                return true;
            }
            return false;
        }
    }
}

double LineSource::fraction() const {
    if (!file_ || file_size_ == 0) return 1.0;
    if (background_) return produced_fraction_;
    z_off_t off = gzoffset(static_cast<gzFile>(file_));
    if (off < 0) return 0.0;
    return std::min(1.0, static_cast<double>(off) / static_cast<double>(file_size_));
}

int split_words(std::string_view line, std::string_view* words, int max_words) {
    int n = 0;
    size_t i = 0, size = line.size();
    const char* s = line.data();
    while (n < max_words) {
        while (i < size && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= size) break;
        size_t start = i;
        while (i < size && s[i] != ' ' && s[i] != '\t') ++i;
        words[n++] = std::string_view(s + start, i - start);
    }
    return n;
}

double distance_nm(double lat1, double lon1, double lat2, double lon2) {
    const double r = PI / 180.0;
    double dlat = (lat2 - lat1) * r, dlon = (lon2 - lon1) * r;
    double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
               std::cos(lat1 * r) * std::cos(lat2 * r) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * EARTH_RADIUS_NM * std::asin(std::min(1.0, std::sqrt(a)));
}

void Tally::add(const std::string& reason, std::string_view example, long count) {
    ReasonCount& rc = by_reason_[reason];
    rc.reason = reason;
    rc.count += count;
    if (rc.examples.size() < EXAMPLES && !example.empty()) {
        // Examples are shown to people: keep them printable and short.
        std::string ex;
        for (char c : example.substr(0, 40)) {
            unsigned char u = static_cast<unsigned char>(c);
            ex += (u >= 0x20 && u < 0x7f) ? c : '?';
        }
        rc.examples.push_back(ex);
    }
}

void Tally::merge(const Tally& other) {
    for (const auto& [reason, rc] : other.by_reason_) {
        ReasonCount& mine = by_reason_[reason];
        mine.reason = reason;
        mine.count += rc.count;
        for (const std::string& e : rc.examples)
            if (mine.examples.size() < EXAMPLES) mine.examples.push_back(e);
    }
}

std::vector<ReasonCount> Tally::list() const {
    std::vector<ReasonCount> out;
    for (const auto& [reason, rc] : by_reason_) out.push_back(rc);
    return out;
}

std::string description_word(std::string_view type, std::string_view name) {
    std::string out(type);
    name = trim(name);
    if (!name.empty()) {
        if (!out.empty()) out += '_';
        for (size_t i = 0; i < name.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(name[i]);
            if (c == ' ' || c == '\t') {
                out += '_';
            } else if (c > 0x20 && c < 0x7f) {
                out += static_cast<char>(c);
            } else if ((c == 0xC3) && i + 1 < name.size() &&
                       (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) {
                // UTF-8 U+00C0..U+00FF: the letter without its accent.
                unsigned cp = 0xC0 + (static_cast<unsigned char>(name[i + 1]) & 0x3F);
                out += LATIN1_BASE[cp - 0xC0];
                ++i;
            } else if (c >= 0xC0) {
                // Another UTF-8 sequence: one '?' for the whole character.
                out += '?';
                while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) ++i;
            } else {
                out += '?';
            }
            if (out.size() >= DESCRIPTION_MAX) break;
        }
    }
    if (out.size() > DESCRIPTION_MAX) out.resize(DESCRIPTION_MAX);
    if (out.empty()) out.push_back('-');
    return out;
}

// ---------------------------------------------------------------------------
// apt.dat

bool read_apt(const std::string& path, AptData& out, Tally& rejected, std::string& error,
              const ProgressFn& progress) {
    LineSource src;
    if (!src.open(path, error, true)) return false;
    out.version = read_version(src);
    if (out.version < 1000) {
        error = path + ": apt.dat version " + std::to_string(out.version) +
                " is not supported (1000 or 1100 expected)";
        return false;
    }
    std::string_view line;
    std::string_view w[24];
    Airport* current = nullptr;
    bool ended = false;
    double last = 0;
    long lines = 0;
    while (src.next(line)) {
        if ((++lines & 0xFFFF) == 0) report_progress(progress, "apt.dat", src, last);
        int code;
        if (!row_code(line, code)) continue;
        if (code == 1 || code == 16 || code == 17) {
            int n = split_words(line, w, 6);
            if (n < 5) {
                rejected.add("malformed line", line);
                current = nullptr;
                continue;
            }
            Airport a;
            a.row_code = code;
            a.ident = std::string(w[4]);
            a.name = std::string(rest_from(line, w, n, 5));
            out.airports.push_back(std::move(a));
            current = &out.airports.back();
        } else if (code == 100) {
            if (!current) continue;
            int n = split_words(line, w, 20);
            Runway r;
            if (n < 20 || !parse_int(w[2], r.surface) || !parse_double(w[9], r.end[0].lat) ||
                !parse_double(w[10], r.end[0].lon) || !parse_double(w[18], r.end[1].lat) ||
                !parse_double(w[19], r.end[1].lon)) {
                rejected.add("malformed line", current->ident);
                continue;
            }
            r.end[0].ident = std::string(w[8]);
            r.end[1].ident = std::string(w[17]);
            r.length_ft = distance_nm(r.end[0].lat, r.end[0].lon, r.end[1].lat, r.end[1].lon) *
                          1852.0 / 0.3048;
            current->runways.push_back(std::move(r));
        } else if (code == 101 || code == 102 || code == 14) {
            if (!current || current->has_fallback) continue;
            int n = split_words(line, w, 6);
            int at = code == 101 ? 4 : code == 102 ? 2 : 1;
            double lat, lon;
            if (n > at + 1 && parse_double(w[at], lat) && parse_double(w[at + 1], lon)) {
                current->fallback_lat = lat;
                current->fallback_lon = lon;
                current->has_fallback = true;
            }
        } else if (code == 1302) {
            if (!current) continue;
            int n = split_words(line, w, 3);
            double v;
            if (n < 3 || !parse_double(w[2], v)) continue;
            if (w[1] == "datum_lat") {
                current->datum_lat = v;
                current->has_datum_lat = true;
            } else if (w[1] == "datum_lon") {
                current->datum_lon = v;
                current->has_datum_lon = true;
            }
        } else if (code == 99) {
            ended = true;
            break;
        }
    }
    if (!finished(src, ended, path, error)) return false;
    if (progress) progress("apt.dat", 1.0);
    return true;
}

// ---------------------------------------------------------------------------
// nav.dat

bool read_nav(const std::string& path, NavData& out, Tally& rejected, std::string& error,
              const ProgressFn& progress) {
    LineSource src;
    if (!src.open(path, error)) return false;
    out.version = read_version(src);
    bool v1100 = out.version >= 1100;
    if (out.version != 810 && !v1100) {
        error = path + ": nav.dat version " + std::to_string(out.version) +
                " is not supported (810 or 1100 expected)";
        return false;
    }
    std::string_view line;
    std::string_view w[16];
    bool ended = false;
    double last = 0;
    long lines = 0;
    while (src.next(line)) {
        if ((++lines & 0x3FFF) == 0) report_progress(progress, "nav.dat", src, last);
        int code;
        if (!row_code(line, code)) continue;
        if (code == 99) {
            ended = true;
            break;
        }
        bool localizer = code == 4 || code == 5;
        if (!(code == 2 || code == 3 || code == 12 || code == 13 || localizer)) continue;
        int n = split_words(line, w, 12);
        Point p;
        p.nav_type = code;
        int freq = 0;
        int needed = localizer ? (v1100 ? 11 : 10) : (v1100 ? 10 : 8);
        if (n < needed || !parse_double(w[1], p.lat) || !parse_double(w[2], p.lon) ||
            !parse_int(w[4], freq)) {
            rejected.add("malformed line", line);
            continue;
        }
        p.ident = std::string(w[7]);
        if (localizer) {
            Localizer loc;
            loc.airport = std::string(w[8]);
            loc.runway = std::string(v1100 ? w[10] : w[9]);
            loc.freq = freq;
            std::string_view kind = rest_from(line, w, n, v1100 ? 11 : 10);
            loc.ils = kind.substr(0, 3) == "ILS";
            out.localizers.push_back(loc);
            // The description names the approach: "ILS-cat-I_KSEA_16L".
            std::string name = loc.airport + " " + loc.runway;
            p.desc = description_word(kind.empty() ? (code == 4 ? "ILS" : "LOC") : kind, name);
        } else {
            const char* type = code == 2 ? "NDB" : code == 3 ? "VOR" : "DME";
            p.desc = description_word(type, rest_from(line, w, n, v1100 ? 10 : 8));
        }
        if (v1100) p.region = std::string(w[9]);
        out.points.push_back(std::move(p));
    }
    if (!finished(src, ended, path, error)) return false;
    if (progress) progress("nav.dat", 1.0);
    return true;
}

// ---------------------------------------------------------------------------
// fix.dat

bool read_fix(const std::string& path, FixData& out, Tally& rejected, std::string& error,
              const ProgressFn& progress) {
    LineSource src;
    if (!src.open(path, error)) return false;
    out.version = read_version(src);
    bool v1100 = out.version >= 1100;
    if (out.version != 600 && !v1100) {
        error = path + ": fix.dat version " + std::to_string(out.version) +
                " is not supported (600 or 1100 expected)";
        return false;
    }
    std::string_view line;
    std::string_view w[6];
    bool ended = false;
    double last = 0;
    long lines = 0;
    while (src.next(line)) {
        if ((++lines & 0x3FFF) == 0) report_progress(progress, "fix.dat", src, last);
        int n = split_words(line, w, 5);
        if (n == 0) continue;
        if (n == 1 && w[0] == "99") {
            ended = true;
            break;
        }
        Point p;
        if (n < (v1100 ? 5 : 3) || !parse_double(w[0], p.lat) || !parse_double(w[1], p.lon)) {
            rejected.add("malformed line", line);
            continue;
        }
        p.ident = std::string(w[2]);
        if (v1100) {
            // Terminal fixes carry their airport, en-route ones their region.
            p.desc = description_word("FIX", w[3] == "ENRT" ? w[4] : w[3]);
            p.region = std::string(w[4]);
        } else {
            p.desc = "FIX";
        }
        out.points.push_back(std::move(p));
    }
    if (!finished(src, ended, path, error)) return false;
    if (progress) progress("fix.dat", 1.0);
    return true;
}

// ---------------------------------------------------------------------------
// awy.dat

bool read_awy(const std::string& path, AwyData& out, Tally& rejected, std::string& error) {
    LineSource src;
    if (!src.open(path, error)) return false;
    out.version = read_version(src);
    bool v1100 = out.version >= 1100;
    if (out.version != 640 && !v1100) {
        error = path + ": awy.dat version " + std::to_string(out.version) + " is not supported (640 or 1100 expected)";
        return false;
    }
    std::string_view line;
    std::string_view w[12];
    bool ended = false;
    while (src.next(line)) {
        int n = split_words(line, w, 12);
        if (n == 0) continue;
        if (n == 1 && w[0] == "99") {
            ended = true;
            break;
        }
        AwySegment s;
        bool ok;
        if (v1100) {
            ok = n >= 11 && parse_int(w[2], s.from.type) && parse_int(w[5], s.to.type) &&
                 (w[6] == "N" || w[6] == "F" || w[6] == "B");
            if (ok) {
                s.from.ident = std::string(w[0]);
                s.from.region = std::string(w[1]);
                s.to.ident = std::string(w[3]);
                s.to.region = std::string(w[4]);
                s.one_way = w[6] != "N";
                if (w[6] == "B") std::swap(s.from, s.to);
            }
        } else {
            ok = n >= 10 && parse_double(w[1], s.from.lat) && parse_double(w[2], s.from.lon) &&
                 parse_double(w[4], s.to.lat) && parse_double(w[5], s.to.lon);
            if (ok) {
                s.from.ident = std::string(w[0]);
                s.to.ident = std::string(w[3]);
                s.from.has_position = s.to.has_position = true;
            }
        }
        if (!ok) {
            rejected.add("malformed airway line", line);
            continue;
        }
        std::string_view names = w[v1100 ? 10 : 9];
        for (size_t start = 0; start <= names.size();) {
            size_t dash = names.find('-', start);
            if (dash == std::string_view::npos) dash = names.size();
            if (dash > start) s.names.emplace_back(names.substr(start, dash - start));
            start = dash + 1;
        }
        out.segments.push_back(std::move(s));
    }
    return finished(src, ended, path, error);
}

// ---------------------------------------------------------------------------
// CIFP

bool read_cifp_file(const std::string& path, const std::string& airport, CifpAirport& out,
                    std::string& error) {
    LineSource src;
    if (!src.open(path, error)) return false;
    out.airport = airport;
    std::string_view line;
    while (src.next(line)) {
        bool sid = line.substr(0, 4) == "SID:";
        bool star = line.substr(0, 5) == "STAR:";
        if (!sid && !star) continue;
        std::string_view body = line.substr(sid ? 4 : 5);
        size_t semi = body.find(';');
        if (semi != std::string_view::npos) body = body.substr(0, semi);
        std::string_view f[8];
        int n = 0;
        while (n < 8) {
            size_t comma = body.find(',');
            f[n++] = trim(body.substr(0, comma));
            if (comma == std::string_view::npos) break;
            body.remove_prefix(comma + 1);
        }
        if (n < 5 || f[1].size() != 1 || f[2].empty()) continue;
        std::vector<CifpProcedure>& list = sid ? out.sids : out.stars;
        auto proc = std::find_if(list.begin(), list.end(),
                                 [&](const CifpProcedure& p) { return p.ident == f[2]; });
        if (proc == list.end()) {
            list.push_back(CifpProcedure{std::string(f[2]), {}});
            proc = list.end() - 1;
        }
        auto seg = std::find_if(proc->segments.begin(), proc->segments.end(),
                                [&](const ProcedureSegment& s) {
                                    return s.route_type == f[1][0] && s.transition == f[3];
                                });
        if (seg == proc->segments.end()) {
            proc->segments.push_back(ProcedureSegment{f[1][0], std::string(f[3]), {}});
            seg = proc->segments.end() - 1;
        }
        std::string_view fix = f[4];
        std::string_view section = n > 6 ? f[6] : std::string_view();
        std::string_view subsection = n > 7 ? f[7] : std::string_view();
        // Headings and altitudes without a fix, and the runway or airport
        // itself, are no waypoints the FMC can look up.
        if (fix.empty()) continue;
        if (section == "P" && (subsection == "G" || subsection == "A")) continue;
        if (!seg->fixes.empty() && seg->fixes.back() == fix) continue;
        seg->fixes.emplace_back(fix);
    }
    if (src.failed()) {
        error = path + ": read error";
        return false;
    }
    return true;
}

}  // namespace navimport::detail
