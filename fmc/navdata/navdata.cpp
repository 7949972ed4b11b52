// The navigation databases and the leg geometry.
//
// Accepted file formats. All files are text made of words separated by any
// white space (blank, tab, line end, vertical tab, form feed, carriage
// return; CRLF files therefore read like LF files). There is no header, no
// comment syntax and no end marker. Words longer than 26 characters are cut to
// 26 where they are stored; identifiers are compared whole, case included.
// Lines may be of any length: a line that is skipped is skipped up to its line
// end, however far away.
//
//   navdata.fmc   one waypoint per line, eight words:
//                   IDENT DESCRIPTION LAT_HEMI LAT_DEG LAT_MIN LON_HEMI LON_DEG LON_MIN
//                 Records of one identifier stand on consecutive lines; only
//                 the first such run is seen, and only its first 12 records
//                 are kept (later ones are read and ignored).
//
//   airdata.fmc   per airport an airport line of eight words
//                   IDENT UNUSED LAT_HEMI LAT_DEG LAT_MIN LON_HEMI LON_DEG LON_MIN
//                 then runway records of four words
//                   RWY_IDENT LENGTH THIRD_WORD FREQUENCY
//                 and a terminator record of four words whose third word has
//                 one character. The runway list also ends after 16 records
//                 or at the end of the file.
//
//   siddata.fmc / stardata.fmc
//                 one procedure per record:
//                   AIRPORT NAME QUALIFIER COUNT WAYPOINT_1 .. WAYPOINT_COUNT
//                 COUNT is read as a decimal integer (leading sign and digits;
//                 anything else counts as 0, a negative count as 0). Of a
//                 count above 12 the first 12 waypoints are kept and the
//                 remaining words of the record are read and dropped. A record
//                 of the airport looked for is read word by word and may run
//                 over several lines; records of other airports are skipped a
//                 line at a time. At most 54 records of one airport are taken.
//
// While searching, each reader looks only at the first word of a line and
// skips the rest of the line unread unless that word is the one looked for;
// files are read in large blocks into one static buffer (block_reader.h), so
// a lookup costs about as much as reading the file once.
#include "fmc/navdata/navdata.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "fmc/cdu/messages.h"
#include "fmc/navdata/block_reader.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"

namespace {

constexpr size_t MAX_IDENT_CHARS = LONG_TEXT_SIZE - 1;  // longest identifier compared
constexpr int MAX_NUMBER_CHARS = 63;                    // longest number text read

// ===========================================================================
//                              Small helpers
// ===========================================================================

// Length of an identifier to look for, at most 31 characters. A text with a
// blank inside can never equal a word of a file; it gets length 0, which no
// word has.
size_t ident_length(const char* ident) {
    size_t n = strnlen(ident, MAX_IDENT_CHARS);
    for (size_t i = 0; i < n; i++)
        if (is_blank(static_cast<unsigned char>(ident[i]))) return 0;
    return n;
}

// dst := prefix followed by text, cut to the size of dst.
template <size_t N>
void join_text(char (&dst)[N], const char* prefix, const char* text) {
    size_t p = strnlen(prefix, N - 1);
    memcpy(dst, prefix, p);
    size_t t = strnlen(text, N - 1 - p);
    memcpy(dst + p, text, t);
    memset(dst + p + t, 0, N - p - t);
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal number of a text, the way a C reader takes it: white space,
// sign, digits, point and fraction, exponent. 0 when there is none.
double leading_number(const char* text) {
    char number[MAX_NUMBER_CHARS + 1];
    int n = 0;
    const char* p = text;
    while (is_blank(static_cast<unsigned char>(*p))) p++;
    auto take = [&](char c) {
        if (n < MAX_NUMBER_CHARS) number[n++] = c;
    };
    if (*p == '+' || *p == '-') take(*p++);
    int digits = 0;
    while (is_digit(*p)) { take(*p++); digits++; }
    if (*p == '.') {
        take(*p++);
        while (is_digit(*p)) { take(*p++); digits++; }
    }
    if (digits == 0) return 0.0;
    // An exponent counts only when digits follow its letter (and sign).
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') e++;
        if (is_digit(*e)) {
            while (p < e) take(*p++);
            while (is_digit(*p)) take(*p++);
        }
    }
    number[n] = '\0';
    return strtod(number, nullptr);
}

constexpr double PI = 3.141592653589793;

inline double to_radians(double deg) { return deg * PI / 180.0; }
inline double to_degrees(double rad) { return rad * 180.0 / PI; }

// The six position words of a record (hemisphere, degrees and minutes of the
// latitude, then of the longitude) are kept as texts, one table per word and
// one row per record: the match table's rows, or the two airport sides.
struct PositionColumns {
    char (*lat_hemi)[TEXT_SIZE];
    char (*lat_deg)[TEXT_SIZE];
    char (*lat_min)[TEXT_SIZE];
    char (*lon_hemi)[TEXT_SIZE];
    char (*lon_deg)[TEXT_SIZE];
    char (*lon_min)[TEXT_SIZE];
};

const PositionColumns MATCH_POSITIONS = {fmc.dup_lat_hemi, fmc.dup_lat_deg, fmc.dup_lat_min,
                                         fmc.dup_lon_hemi, fmc.dup_lon_deg, fmc.dup_lon_min};
const PositionColumns AIRPORT_POSITIONS = {fmc.airport_lat_hemi, fmc.airport_lat_deg, fmc.airport_lat_min,
                                           fmc.airport_lon_hemi, fmc.airport_lon_deg, fmc.airport_lon_min};

void read_position(const PositionColumns& c, int row) {
    read_word(c.lat_hemi[row], TEXT_SIZE);
    read_word(c.lat_deg[row], TEXT_SIZE);
    read_word(c.lat_min[row], TEXT_SIZE);
    read_word(c.lon_hemi[row], TEXT_SIZE);
    read_word(c.lon_deg[row], TEXT_SIZE);
    read_word(c.lon_min[row], TEXT_SIZE);
}

void clear_position(const PositionColumns& c, int row) {
    clear_text(c.lat_hemi[row]);
    clear_text(c.lat_deg[row]);
    clear_text(c.lat_min[row]);
    clear_text(c.lon_hemi[row]);
    clear_text(c.lon_deg[row]);
    clear_text(c.lon_min[row]);
}

double latitude_of(const PositionColumns& c, int row) {
    return parse_coordinate(c.lat_hemi[row], c.lat_deg[row], c.lat_min[row]);
}

double longitude_of(const PositionColumns& c, int row) {
    return parse_coordinate(c.lon_hemi[row], c.lon_deg[row], c.lon_min[row]);
}

// ===========================================================================
//                                Waypoints
// ===========================================================================

const char NAVDATA_FILE[] = "navdata.fmc";
const char SID_PREFIX[] = "SD|";
const char STAR_PREFIX[] = "SR|";

// Typed latitude/longitude form 'Hdd.mm Hddd.mm' (14 characters).
constexpr size_t TYPED_POSITION_CHARS = 14;
constexpr size_t TYPED_POSITION_MIN_CHARS = 8;  // shorter texts beginning N/S are identifiers

// Copies characters [from, from + count) of `text` into dst.
template <size_t N>
void copy_chars(char (&dst)[N], const char* text, size_t from, size_t count) {
    memset(dst, 0, N);
    for (size_t i = 0; i < count && i + 1 < N; i++) dst[i] = text[from + i];
}

int digits_value(const char* text, size_t from, size_t count) {
    int v = 0;
    for (size_t i = 0; i < count; i++) v = v * 10 + (text[from + i] - '0');
    return v;
}

// The typed form is checked in a fixed order and the first failing check
// ends it; characters beyond the text's length count as absent.
int take_typed_position(const char* text, size_t len) {
    auto at = [&](size_t i) { return i < len ? text[i] : '\0'; };
    bool ok = len <= TYPED_POSITION_CHARS && (at(7) == 'E' || at(7) == 'W') && at(6) == ' ' &&
              at(3) == '.' && at(11) == '.';
    if (ok) {
        static const size_t digit_at[] = {1, 2, 4, 5, 8, 9, 10, 12, 13};
        for (size_t i : digit_at) ok = ok && is_digit(at(i));
    }
    if (ok) {
        copy_chars(fmc.dup_lat_hemi[0], text, 0, 1);
        copy_chars(fmc.dup_lat_deg[0], text, 1, 2);
        copy_chars(fmc.dup_lat_min[0], text, 4, 2);
        copy_chars(fmc.dup_lon_hemi[0], text, 7, 1);
        copy_chars(fmc.dup_lon_deg[0], text, 8, 3);
        copy_chars(fmc.dup_lon_min[0], text, 12, 2);
        int lat_deg = digits_value(text, 1, 2), lat_min = digits_value(text, 4, 2);
        int lon_deg = digits_value(text, 8, 3), lon_min = digits_value(text, 12, 2);
        ok = lat_deg <= 90 && !(lat_deg == 90 && lat_min != 0) && lat_min < 60 && lon_deg <= 180 &&
             !(lon_deg == 180 && lon_min != 0) && lon_min < 60;
    }
    if (!ok) {
        clear_position(MATCH_POSITIONS, 0);
        show_message(MSG_INVALID_ENTRY);
        return LOOKUP_FAILED;
    }
    // Short name: hemisphere and degrees of both halves, 'N47W122'.
    char short_name[8] = {text[0], text[1], text[2], text[7], text[8], text[9], text[10], '\0'};
    copy_text(fmc.dup_ident[0], short_name);
    copy_text(fmc.dup_desc[0], text);
    return 0;
}

int search_waypoint(int position, int mode, const char* ident, size_t len) {
    if (!open_data_file(NAVDATA_FILE)) {
        show_message(MSG_FILE_NOT_FOUND);
        return LOOKUP_FAILED;
    }
    int n = 0;  // match rows filled
    if (scan_to_line(ident, len) == SCAN_MATCH) {
        // The run of records with the identifier; the end of the file after
        // a match ends it like a record of another identifier would.
        do {
            read_word(fmc.read_token);
            if (n < MAX_MATCHES) {
                // A matching record is read word by word, so it must have
                // exactly eight words.
                read_word(fmc.dup_desc[n]);
                read_position(MATCH_POSITIONS, n);
                if (mode == LOOKUP_SID_WAYPOINT)
                    join_text(fmc.dup_ident[n], SID_PREFIX, ident);
                else if (mode == LOOKUP_STAR_WAYPOINT)
                    join_text(fmc.dup_ident[n], STAR_PREFIX, ident);
                else
                    copy_text(fmc.dup_ident[n], ident);
                n++;
            } else {
                // The match table is full: further records of the run are
                // read and dropped.
                for (int w = 0; w < 7; w++) skip_word();
            }
        } while (skip_blanks() && word_is(ident, len));
    }
    close_data_file();
    if (n == 0) {
        show_message(MSG_DATA_NOT_FOUND);
        return LOOKUP_FAILED;
    }
    int last = n - 1;
    if (mode == LOOKUP_SID_WAYPOINT || mode == LOOKUP_STAR_WAYPOINT) {
        int k = pick_nearest_match(last, mode);
        if (k < 0) {
            show_message(MSG_DATA_NOT_FOUND);
            return LOOKUP_FAILED;
        }
        return k;
    }
    fmc.dup_last = last;
    fmc.dup_insert_at = position;
    if (last == 0) return 0;
    for (int row = last + 1; row < MAX_MATCHES; row++) {
        clear_text(fmc.dup_ident[row]);
        clear_text(fmc.dup_desc[row]);
    }
    fmc.current_page = CHOOSE_POINT_PAGE;
    return LOOKUP_LIST_SHOWN;
}

// ===========================================================================
//                           Airports and runways
// ===========================================================================

const char AIRDATA_FILE[] = "airdata.fmc";

// Reads the runway records that follow an airport line into `list`; returns
// the row of the last runway (-1 for none). Rows after it are emptied.
int read_runway_list(RunwayRecord* list) {
    int row = 0;
    for (; row < MAX_RUNWAYS; row++) {
        bool whole = true;
        for (int w = 0; w < RUNWAY_FIELDS; w++) whole = read_word(list[row].field[w]) && whole;
        // A record cut short by the end of the file is no runway.
        if (!whole) break;
        if (strlen(list[row].field[RUNWAY_THIRD_WORD]) == 1) break;  // terminator
    }
    // Sixteen records without a terminator: all sixteen are runways.
    for (int empty = row; empty < MAX_RUNWAYS; empty++) memset(&list[empty], 0, sizeof list[empty]);
    return row - 1;
}

// ===========================================================================
//                              SIDs and STARs
// ===========================================================================

const char SIDDATA_FILE[] = "siddata.fmc";
const char STARDATA_FILE[] = "stardata.fmc";

// Reads one procedure record, its airport word being at the read position.
void read_procedure(int slot) {
    ProcedureRecord& p = fmc.procedures[slot];
    read_word(p.field[PROC_AIRPORT]);
    read_word(p.field[PROC_NAME]);
    read_word(p.field[PROC_QUALIFIER]);
    read_word(fmc.count_token);
    long count = leading_integer(fmc.count_token);
    int wanted = count < 0 ? 0 : (count > PROCEDURE_WAYPOINTS ? PROCEDURE_WAYPOINTS : static_cast<int>(count));
    // A record cut short by the end of the file keeps the waypoints it has.
    int kept = 0;
    while (kept < wanted && read_word(p.field[PROC_FIRST_WAYPOINT + kept])) kept++;
    for (int i = kept; i < PROCEDURE_WAYPOINTS; i++) clear_text(p.field[PROC_FIRST_WAYPOINT + i]);
    for (long extra = wanted; extra < count; extra++)
        if (!skip_word()) break;
    fmc.procedure_waypoint_count[slot] = kept;
}

// Reads a record that finds the table full, and drops it.
void skip_procedure() {
    skip_word();  // airport
    skip_word();  // name
    skip_word();  // qualifier
    read_word(fmc.count_token);
    long count = leading_integer(fmc.count_token);
    for (long w = 0; w < count; w++)
        if (!skip_word()) break;
}

}  // namespace

// ===========================================================================
//                             Public operations
// ===========================================================================

long leading_integer(const char* text) {
    const char* p = text;
    while (is_blank(static_cast<unsigned char>(*p))) p++;
    long sign = 1;
    if (*p == '+' || *p == '-') sign = (*p++ == '-') ? -1 : 1;
    long value = 0;
    while (is_digit(*p)) {
        if (value < 1000000000L) value = value * 10 + (*p - '0');
        p++;
    }
    return sign * value;
}

double parse_coordinate(const char* hemisphere, const char* degrees, const char* minutes) {
    double sign = (strcmp(hemisphere, "S") == 0 || strcmp(hemisphere, "W") == 0) ? -1.0 : 1.0;
    return (leading_number(degrees) + leading_number(minutes) / 60.0) * sign;
}

LegGeometry leg_geometry(double lat_start, double lon_start, double lat_end, double lon_end) {
    // One arc-second, and the nudge of two that moves a near-zero difference
    // off zero.
    const double ARC_SECOND_DEG = 0.0002777;
    const double NUDGE_DEG = 0.0005554;

    double s = fabs(lat_end + lat_start);
    double dlat = lat_end - lat_start;
    if (dlat >= -ARC_SECOND_DEG && dlat <= ARC_SECOND_DEG) dlat += NUDGE_DEG;
    double dlon = lon_end - lon_start;
    if (dlon >= -ARC_SECOND_DEG && dlon <= ARC_SECOND_DEG) dlon += NUDGE_DEG;

    double half_dlat = to_radians(dlat) / 2.0;
    double half_s = to_radians(s) / 2.0;
    double tan_half_dlon = tan(to_radians(dlon) / 2.0);
    // With s = 0 the first quotient is infinite and X is +-90 degrees.
    double x = atan(cos(half_dlat) / sin(half_s) / tan_half_dlon);
    double y = atan(sin(half_dlat) / cos(half_s) / tan_half_dlon);

    LegGeometry leg;
    leg.course = to_degrees(x - y);
    leg.distance = to_degrees(2.0 * atan(tan(half_dlat) * sin(x) / sin(y))) * 60.0;
    return leg;
}

double match_latitude(int row) {
    return row >= 0 && row < MAX_MATCHES ? latitude_of(MATCH_POSITIONS, row) : 0.0;
}

double match_longitude(int row) {
    return row >= 0 && row < MAX_MATCHES ? longitude_of(MATCH_POSITIONS, row) : 0.0;
}

int pick_nearest_match(int last_row, int mode) {
    int ref = (mode == LOOKUP_STAR_WAYPOINT) ? fmc.route_count : 0;
    if (ref < 0) ref = 0;
    if (ref >= MAX_ROUTE_ENTRIES) ref = MAX_ROUTE_ENTRIES - 1;
    if (last_row >= MAX_MATCHES) last_row = MAX_MATCHES - 1;

    double best = 99999.0;
    int result = -1;
    for (int k = last_row; k >= 0; k--) {
        double d = leg_geometry(fmc.route_lat[ref], fmc.route_lon[ref], match_latitude(k),
                                match_longitude(k)).distance;
        if (d < best && d < NEAREST_MATCH_LIMIT_NM) {
            best = d;
            result = k;
        }
    }
    return result;
}

int lookup_waypoint(int position, int mode) {
    const char* text = fmc.entry_text;
    size_t len = strnlen(text, MAX_IDENT_CHARS);
    if ((text[0] == 'N' || text[0] == 'S') && len >= TYPED_POSITION_MIN_CHARS) return take_typed_position(text, len);
    return search_waypoint(position, mode, text, ident_length(text));
}

bool find_airport(int side, const char* identifier, AirportLookupForm form, double* lat, double* lon) {
    if (side != DEPARTURE_SIDE && side != DESTINATION_SIDE) return false;
    bool reporting = form == AIRPORT_REPORTING;
    if (!open_data_file(AIRDATA_FILE)) {
        // A plan being recalled goes on without this side's runways, which
        // stay as they were; only the ROUTE page tells the pilot.
        if (reporting) show_message(MSG_FILE_NOT_FOUND);
        return false;
    }
    size_t len = ident_length(identifier);
    if (scan_to_line(identifier, len) != SCAN_MATCH) {
        close_data_file();
        if (reporting) show_message(MSG_DATA_NOT_FOUND);
        return false;
    }
    read_word(fmc.read_token);
    copy_text(fmc.airport_ident[side], fmc.read_token);
    read_word(fmc.airport_field1[side]);
    read_position(AIRPORT_POSITIONS, side);
    if (side == DEPARTURE_SIDE)
        fmc.departure_runway_last = read_runway_list(fmc.departure_runways);
    else
        fmc.destination_runway_last = read_runway_list(fmc.destination_runways);
    close_data_file();

    if (lat != nullptr) *lat = latitude_of(AIRPORT_POSITIONS, side);
    if (lon != nullptr) *lon = longitude_of(AIRPORT_POSITIONS, side);
    return true;
}

bool load_procedures(ProcedureKind kind) {
    bool sids = kind == PROCEDURE_SID;
    if (!open_data_file(sids ? SIDDATA_FILE : STARDATA_FILE)) {
        show_message(sids ? MSG_NO_SIDS : MSG_NO_STARS);
        return false;
    }
    const char* airport = sids ? fmc.departure_airport : fmc.destination_airport;
    size_t len = ident_length(airport);

    int last = -1;  // slot of the last record taken
    if (!skip_blanks()) {
        close_data_file();
        show_message(MSG_DATA_NOT_FOUND);
        return false;
    }
    for (;;) {
        ScanEnd scan = scan_to_line(airport, len);
        if (scan == SCAN_CUT) {
            // The file ended right behind a word of another airport: what
            // was read stays, nothing is cleared and the kind is not noted.
            close_data_file();
            show_message(MSG_DATA_NOT_FOUND);
            return false;
        }
        if (scan == SCAN_END_OF_FILE) break;
        bool more;
        do {
            if (last < MAX_PROCEDURES - 1) {
                last++;
                read_procedure(last);
            } else {
                skip_procedure();
            }
            more = skip_blanks();
        } while (more && word_is(airport, len));
        // Once two records are taken the group is over at the first other
        // word; a single record lets the reading go on to a later group.
        if (!more || last >= 1) break;
    }
    close_data_file();

    // The last record taken is not offered: clearing starts at its slot.
    for (int slot = last < 0 ? 0 : last; slot < MAX_PROCEDURES; slot++) {
        clear_text(fmc.procedures[slot].field[PROC_NAME]);
        clear_text(fmc.procedures[slot].field[PROC_QUALIFIER]);
    }
    fmc.procedure_side = kind;
    if (text_empty(fmc.procedures[0].field[PROC_NAME])) {
        show_message(MSG_DATA_NOT_FOUND);
        return false;
    }
    return true;
}
