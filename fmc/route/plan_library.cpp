// The flight-plan library file and its four operations.
//
// Accepted format of "FMSplans.fmc" (text, no file header, no comments):
//
//   plan        := header-line entry-line{count}
//   header-line := name WS count WS dep-runway WS dest-runway WS sid WS star EOL
//   entry-line  := ident WS latitude WS longitude WS altitude EOL
//
//   name        "DEPT*DEST", at most 26 characters
//   count       decimal number of entry lines that follow (route_count + 1);
//               only its leading digits count
//   dep-runway, dest-runway, sid, star
//               runway idents and procedure labels, "***" when not set
//   ident       route identifier, "SD|"/"SR|" prefix included
//   latitude, longitude
//               decimal degrees, north and east positive, written "%f"
//   altitude    decimal feet, 0 for none
//   WS          one or more blanks or tabs (written as one TAB; each rewrite
//               adds one blank after a copied header's count, see below)
//   EOL         "\n" (a "\r" before it is taken as white space)
//
// Plans stand in ascending name order by character code, a name that is the
// beginning of another first; a newly stored plan goes before the plans that
// already carry its name, and before a plan cut short by the end of the file
// (whose count would otherwise swallow the new plan's lines).
//
// The library is read through the databases' block reader (block_reader.h)
// in the system's text mode, as it is written: on Windows its lines end in
// "\r\n" on disk and read as "\n". Blanks, tabs and NUL bytes separate
// words. Reading is bounded everywhere: a word longer than its buffer is cut
// (26 characters for names and identifiers, 31 for the count and the other
// tokens) and the rest of it skipped; lines pass through `line_buffer` (1000
// bytes) in pieces, so a line of any length is read or copied without
// overrun. A damaged library (a count larger than the lines that follow, a
// missing word, an over-long word or line, NUL bytes) is read without
// hanging: every step consumes input or stops at the end of the file, and the
// plans before the damage still list and recall. Lines are copied byte for
// byte, NUL bytes included.
//
// Rewriting: the complete new library goes into "FMStmp.fmc", which is
// flushed to disk and then replaces "FMSplans.fmc" in one step (rename on
// POSIX, MoveFileEx on Windows). On any failure the temporary file is removed
// and the library is left exactly as it was.
#include "fmc/route/plan_library.h"

#include "fmc/cdu/cdu.h"
#include "fmc/cdu/messages.h"
#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/block_reader.h"
#include "fmc/navdata/navdata.h"
#include "fmc/route/route.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifdef CORVANE_FAULT_INJECTION
int plan_fault_at_step = 0;
#endif

namespace {

// Counts beyond this are not accumulated further; skipping that many lines
// ends at the end of the file anyway.
constexpr int COUNT_CAP = 100000000;

void show_file_failure() {
    show_message(MSG_FILE_NOT_FOUND);
    fmc.current_page = PAGE_ROUTE;
}

// ---------------------------------------------------------------------------
// Reading, from the library opened by open_library. A word read leaves the
// character that ended it unread, so a following line read starts right
// after the word.

bool open_library() { return open_data_file(PLAN_LIBRARY_FILE, DATA_TEXT); }

// Leading decimal digits of a word as a count; 0 when there are none.
int leading_count(const char* word) {
    int n = 0;
    for (const char* p = word; *p >= '0' && *p <= '9'; ++p)
        if (n < COUNT_CAP) n = n * 10 + (*p - '0');
    return n;
}

// Next word of a text held in memory, bounded like read_word. Advances `p`
// past it; an exhausted text gives an empty word.
void next_word(const char*& p, char* dst, size_t size) {
    memset(dst, 0, size);
    while (*p && is_blank(static_cast<unsigned char>(*p))) ++p;
    size_t n = 0;
    while (*p && !is_blank(static_cast<unsigned char>(*p))) {
        if (n + 1 < size) dst[n++] = *p;
        ++p;
    }
}

// The next piece of a line in `line_buffer`: up to 999 bytes, through the
// line end when it comes first. Returns the bytes read, 0 at the end of the
// file; the count keeps a NUL byte inside a line (a damaged file, or blocks
// of zeros left by a crash) from cutting the line short when it is copied.
size_t read_piece() { return read_line_piece(fmc.line_buffer, sizeof fmc.line_buffer); }

bool ends_line(size_t n) { return n > 0 && fmc.line_buffer[n - 1] == '\n'; }

// Reads one line into `line_buffer`: its first 999 bytes, the rest of a
// longer line skipped. False at the end of the file.
bool read_line() {
    size_t n = read_piece();
    if (n == 0) return false;
    if (!ends_line(n)) skip_rest_of_line();
    return true;
}

// ---------------------------------------------------------------------------
// Writing the new library.

// The temporary file being filled, and whether any step of filling it failed.
// After a failure nothing more is written.
struct Rewrite {
    FILE* out;
    bool failed;
#ifdef CORVANE_FAULT_INJECTION
    int step;
#endif
};

// True when the test build has been told to fail this file operation.
bool injected_fault([[maybe_unused]] Rewrite& w) {
#ifdef CORVANE_FAULT_INJECTION
    return ++w.step == plan_fault_at_step;
#else
    return false;
#endif
}

bool begin_rewrite(Rewrite& w) {
    w = Rewrite{};
    if (injected_fault(w)) return false;
    w.out = fopen(PLAN_TEMP_FILE, "w");
    return w.out != nullptr;
}

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void emit(Rewrite& w, const char* format, ...) {
    if (w.failed) return;
    if (injected_fault(w)) {
        w.failed = true;
        return;
    }
    va_list args;
    va_start(args, format);
    if (vfprintf(w.out, format, args) < 0) w.failed = true;
    va_end(args);
}

// One step like emit: `head` (a text) and then `n` bytes exactly as they are,
// NUL bytes included.
void emit_bytes(Rewrite& w, const char* head, const char* bytes, size_t n) {
    if (w.failed) return;
    if (injected_fault(w)) {
        w.failed = true;
        return;
    }
    if (fputs(head, w.out) < 0 || fwrite(bytes, 1, n, w.out) != n) w.failed = true;
}

bool flush_to_disk(FILE* f) {
    if (fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

// Puts the temporary file in place of the library in one step: a reader (or
// a later start of the gauge) finds either the old or the new library.
bool replace_library() {
#ifdef _WIN32
    return MoveFileExA(PLAN_TEMP_FILE, PLAN_LIBRARY_FILE,
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return rename(PLAN_TEMP_FILE, PLAN_LIBRARY_FILE) == 0;
#endif
}

// Completes a rewrite: flush, sync, close and replace. On any failure the
// temporary file goes and the library stays as it was. The temporary file is
// closed in every case.
bool finish_rewrite(Rewrite& w) {
    bool ok = !w.failed;
    if (ok && (injected_fault(w) || fflush(w.out) != 0)) ok = false;
    if (ok && (injected_fault(w) || !flush_to_disk(w.out))) ok = false;
    int closed = fclose(w.out);
    w.out = nullptr;
    if (ok && (injected_fault(w) || closed != 0)) ok = false;
    if (ok && (injected_fault(w) || !replace_library())) ok = false;
    if (!ok) remove(PLAN_TEMP_FILE);
    return ok;
}

// Passes one line of the library (through its line end) to `w`, or drops it
// when `w` is null. A last line without a line end gets one, so whatever is
// written after it starts on a line of its own. False when the file had
// already ended.
bool pass_line(Rewrite* w) {
    bool any = false;
    while (size_t n = read_piece()) {
        any = true;
        if (w) emit_bytes(*w, "", fmc.line_buffer, n);
        if (ends_line(n)) return true;
    }
    if (any && w) emit(*w, "\n");
    return any;
}

// With the plan's name word read: reads the count word, the rest of the header
// line and `count` lines. Writes them to `w` unless it is null, the header as
// name, TAB, count word, a blank (see PLAN_HEADER_BLANK_LIMIT) and the rest of the
// line exactly as read. A name with no count after it (the end of a damaged
// file) is dropped. Returns false when the file ended before the plan did (no
// count, or fewer lines than its count).
bool pass_plan(Rewrite* w, const char* name) {
    if (!read_word(fmc.count_token, sizeof fmc.count_token)) return false;
    int count = leading_count(fmc.count_token);

    if (!w) {
        pass_line(nullptr);
    } else {
        size_t n = read_piece();
        bool got = n > 0;
        bool whole_line = ends_line(n);
        size_t header_length = strlen(name) + 1 + strlen(fmc.count_token) + n;
        bool add_blank = whole_line && header_length < PLAN_HEADER_BLANK_LIMIT;
        char head[2 * LONG_TEXT_SIZE + 2];  // name, TAB, count word, blank
        snprintf(head, sizeof head, "%s\t%s%s", name, fmc.count_token, add_blank ? " " : "");
        emit_bytes(*w, head, fmc.line_buffer, n);
        // The rest of a header too long for the buffer follows piece by
        // piece; a header cut off by the end of the file is ended.
        if (!whole_line && !(got && pass_line(w))) emit(*w, "\n");
    }
    for (int k = 0; k < count; ++k)
        if (!pass_line(w)) return false;
    return true;
}

const char* or_unset(const char* field) { return text_empty(field) ? PLAN_UNSET_FIELD : field; }

void write_current_route(Rewrite& w, const char* name) {
    emit(w, "%s\t%d\t%s\t%s\t%s\t%s\n", name, fmc.route_count + 1,
         or_unset(fmc.departure_runway.ident), or_unset(fmc.destination_runway.ident),
         or_unset(fmc.sid_label), or_unset(fmc.star_label));
    for (int i = 0; i <= fmc.route_count; ++i)
        emit(w, "%s\t%f\t%f\t%d\n", fmc.route_ident[i], fmc.route_lat[i], fmc.route_lon[i],
             fmc.route_alt[i]);
}

// A route that would not read back as a plan: an airport missing, or an entry
// without identifier (its line would start with the latitude).
bool route_incomplete() {
    if (text_empty(fmc.departure_airport) || text_empty(fmc.destination_airport)) return true;
    if (fmc.route_count < 1 || fmc.route_count >= MAX_ROUTE_ENTRIES) return true;
    for (int i = 0; i <= fmc.route_count; ++i)
        if (text_empty(fmc.route_ident[i])) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Recall.

void take_field(const char*& p, char* dst, size_t size) {
    next_word(p, dst, size);
    if (text_equal(dst, PLAN_UNSET_FIELD)) memset(dst, 0, size);
}

// With the plan's name word read: loads the plan into the (cleared) route.
// False for a plan that cannot be a route: a count outside 2..54 entries or
// fewer entry lines than its count.
bool load_plan() {
    if (!read_word(fmc.count_token, sizeof fmc.count_token)) return false;
    int count = leading_count(fmc.count_token);
    if (count < 2 || count > MAX_ROUTE_ENTRIES) return false;
    if (!read_line()) return false;

    const char* p = fmc.line_buffer;
    take_field(p, fmc.departure_runway.ident, sizeof fmc.departure_runway.ident);
    take_field(p, fmc.destination_runway.ident, sizeof fmc.destination_runway.ident);
    take_field(p, fmc.sid_label, sizeof fmc.sid_label);
    take_field(p, fmc.star_label, sizeof fmc.star_label);

    for (int i = 0; i < count; ++i) {
        if (!read_line()) return false;
        char lat_text[LONG_TEXT_SIZE];
        char lon_text[LONG_TEXT_SIZE];
        p = fmc.line_buffer;
        next_word(p, fmc.route_ident[i], sizeof fmc.route_ident[i]);
        next_word(p, lat_text, sizeof lat_text);
        next_word(p, lon_text, sizeof lon_text);
        next_word(p, fmc.route_alt_text[i], sizeof fmc.route_alt_text[i]);
        fmc.route_lat[i] = strtod(lat_text, nullptr);
        fmc.route_lon[i] = strtod(lon_text, nullptr);
        long alt = strtol(fmc.route_alt_text[i], nullptr, 10);
        fmc.route_alt[i] = alt > INT_MAX ? INT_MAX : alt < INT_MIN ? INT_MIN : static_cast<int>(alt);
    }
    fmc.route_count = count - 1;
    fmc.route_first = 1;
    fmc.passed_index = 0;
    fmc.chosen_waypoint = 0;
    return true;
}

// Restores the stored runway's length and frequency from the airport's runway
// list as the last lookup left it.
void restore_runway(const RunwayRecord* rows, int last, ChosenRunway& runway) {
    if (text_empty(runway.ident)) return;
    for (int r = 0; r <= last && r < MAX_RUNWAYS; ++r) {
        if (text_equal(rows[r].field[RUNWAY_IDENT], runway.ident)) {
            copy_text(runway.length, rows[r].field[RUNWAY_LENGTH]);
            copy_text(runway.frequency, rows[r].field[RUNWAY_FREQUENCY]);
            return;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------

void list_plans(int mode) {
    if (!open_library()) {
        show_file_failure();
        return;
    }
    int k = 0;
    fmc.plans_overflow = 0;
    while (read_word(fmc.read_token, sizeof fmc.read_token)) {
        if (k == MAX_PLANS) {
            fmc.plans_overflow = 1;
            show_message(MSG_TOO_MANY_PLANS);
            break;
        }
        copy_text(fmc.plan_names[k], fmc.read_token);
        pass_plan(nullptr, fmc.read_token);
        ++k;
    }
    for (int j = k; j < MAX_PLANS; ++j) clear_text(fmc.plan_names[j]);
    close_data_file();
    fmc.plans_mode = mode;
    fmc.current_page = PAGE_PLANS_LIST_FIRST;
}

void store_plan() {
    if (route_incomplete()) {
        show_message(MSG_INCOMPLETE_PLAN);
        fmc.current_page = PAGE_ROUTE;
        return;
    }
    char name[TEXT_SIZE];
    format_into(name, "%s*%s", fmc.departure_airport, fmc.destination_airport);

    bool have_library = open_library();   // it may not exist yet
    Rewrite w;
    if (!begin_rewrite(w)) {
        close_data_file();
        show_file_failure();
        return;
    }
    bool inserted = false;
    if (have_library) {
        // A plan cut short by the end of the file would take the lines of
        // any plan written after it as its own, so the new plan goes before
        // it even where the name order puts it later.
        int cut_plan = -1;
        for (int p = 0; cut_plan < 0 && read_word(fmc.read_token, sizeof fmc.read_token); ++p)
            if (!pass_plan(nullptr, fmc.read_token)) cut_plan = p;
        rewind_data_file();
        for (int p = 0; read_word(fmc.read_token, sizeof fmc.read_token); ++p) {
            if (!inserted && (strcmp(fmc.read_token, name) >= 0 || p == cut_plan)) {
                write_current_route(w, name);
                inserted = true;
            }
            pass_plan(&w, fmc.read_token);
        }
        // A read error would leave the new library short of plans.
        if (data_file_failed()) w.failed = true;
        close_data_file();
    }
    if (!inserted) write_current_route(w, name);
    if (!finish_rewrite(w)) {
        show_file_failure();
        return;
    }
    clear_text(fmc.scratchpad);
    fmc.current_page = PAGE_ROUTE;
}

void recall_plan(int index) {
    if (!open_library()) {
        show_file_failure();
        return;
    }
    clear_route();
    bool damaged = false;
    for (int p = 0; read_word(fmc.read_token, sizeof fmc.read_token); ++p) {
        if (p == index) {
            damaged = !load_plan();
            break;
        }
        pass_plan(nullptr, fmc.read_token);
    }
    close_data_file();
    // A plan that cannot be a route leaves the route empty, as an index
    // without a plan does.
    if (damaged) clear_route();

    find_airport(DEPARTURE_SIDE, fmc.route_ident[0], AIRPORT_QUIET, nullptr, nullptr);
    copy_text(fmc.departure_airport, fmc.route_ident[0]);
    restore_runway(fmc.departure_runways, fmc.departure_runway_last, fmc.departure_runway);

    find_airport(DESTINATION_SIDE, fmc.route_ident[fmc.route_count], AIRPORT_QUIET, nullptr, nullptr);
    copy_text(fmc.destination_airport, fmc.route_ident[fmc.route_count]);
    restore_runway(fmc.destination_runways, fmc.destination_runway_last, fmc.destination_runway);

    bool from_aircraft = aircraft_airborne();
    for (int j = 1; j <= fmc.route_count; ++j) compute_leg(j, from_aircraft);
    update_progress(0);
}

void remove_plan(int index) {
    Rewrite w;
    if (!open_library() || !begin_rewrite(w)) {
        close_data_file();
        show_file_failure();
        return;
    }
    for (int p = 0; read_word(fmc.read_token, sizeof fmc.read_token); ++p)
        pass_plan(p == index ? nullptr : &w, fmc.read_token);
    if (data_file_failed()) w.failed = true;
    close_data_file();
    if (!finish_rewrite(w)) {
        show_file_failure();
        return;
    }
    list_plans(PLANS_REMOVE);
    for (int j = 0; j < LINE_PAIRS; ++j) fmc.line_redraw_toggle[j] ^= 1;
}
