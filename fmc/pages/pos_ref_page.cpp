// The POS REF page (page 6), the page the CDU starts on: simulator clock and
// RATE, wind, distance and course to the active waypoint, the aircraft's
// position in degrees and minutes, and WPT, the index of the active route
// entry.
//
// The clock, wind and position come from the per-frame update, distance and
// course from the last leg measured from the aircraft (or the progress
// texts). Since those change without any key press, the data lines of pairs
// 1-3 add the live values to their redraw keys.
//
// 4L (WPT) makes a later route entry the active one: two digits typed, the
// entry number, lying after the last entry passed and not beyond the
// destination. With nothing typed it returns to the entry after the last
// passed.
#include <cstring>

#include "fmc/cdu/messages.h"
#include "fmc/frame/binding.h"
#include "fmc/frame/text.h"
#include "fmc/pages/pages.h"
#include "fmc/route/route.h"

namespace {

constexpr int LINE_TIME = 1;
constexpr int LINE_WIND = 2;
constexpr int LINE_POSITION = 3;
constexpr int LINE_WAYPOINT = 4;

constexpr const char* LABELS[LINE_PAIRS] = {
    "TIME                   RATE",
    "WIND                     NM",
    "POS                     HDG",
    "WPT                        ",
    BLANK_LINE,
    BLANK_LINE,
};

// Redraw-key weights of the live values. A line's key is the sum of the
// weighted values (plus the page key), so a changed value goes unseen only
// when other values change at the same call by amounts that cancel it
// exactly: for the position 13 a + 14 b + 15 c + 16 d = 0 over the changes of
// latitude degrees, latitude minutes, longitude degrees and longitude minutes
// (say +1 degree, -2 minutes, +1 degree), for the wind ten degrees against
// one knot. Between two draws the position moves by a few minutes at most,
// and a degree changes only with its minutes wrapping by about 59, so no such
// sum arises from flight. Every term stays far below 2^53, so the sum is exact
// in a double and a single changed value always changes the key.
constexpr double WIND_DIRECTION_KEY_WEIGHT = 400.0;
constexpr double WIND_SPEED_KEY_WEIGHT = 4000.0;
constexpr double LAT_DEGREES_KEY_WEIGHT = 130.0;
constexpr double LAT_MINUTES_KEY_WEIGHT = 140.0;
constexpr double LON_DEGREES_KEY_WEIGHT = 150.0;
constexpr double LON_MINUTES_KEY_WEIGHT = 160.0;

// The WPT entry is exactly two characters ("07").
constexpr size_t WAYPOINT_ENTRY_CHARS = 2;

int set_active_waypoint() {
    if (text_empty(fmc.scratchpad)) {
        fmc.route_first = fmc.passed_index + 1;
        fmc.chosen_waypoint = 0;
        update_progress(0);
    } else {
        take_scratchpad();
        int n = typed_integer(fmc.entry_text);
        if (strlen(fmc.entry_text) != WAYPOINT_ENTRY_CHARS || n > fmc.route_count || n <= fmc.passed_index) {
            show_message(MSG_INVALID_ENTRY);
            return 0;
        }
        // The progress texts take the chosen entry as TO from here on.
        fmc.chosen_waypoint = n;
        update_progress(0);
        fmc.route_first = n;
    }
    mark_line_changed(LINE_WAYPOINT);
    return 1;
}

} // namespace

bool pos_ref_page_text(int line, LineKind kind, char* text, size_t size) {
    if (line < 1 || line > LINE_PAIRS) return false;
    if (kind == LINE_LABEL) {
        copy_text(text, size, LABELS[line - 1]);
        return true;
    }
    switch (line) {
    case LINE_TIME:
        format_text(text, size, "%02d:%02d:%02d%16d.%02d", fmc.clock_hours, fmc.clock_minutes,
                    fmc.clock_seconds, fmc.rate_whole, fmc.rate_hundredths);
        break;
    case LINE_WIND:
        format_text(text, size, "%03d at %03d%17s", shown_integer(fmc.wind_direction),
                    shown_integer(fmc.wind_speed), fmc.distance_text);
        break;
    case LINE_POSITION:
        format_text(text, size, "%1s%02d.%02d %1s%03d.%02d%13s", fmc.lat_hemisphere, fmc.lat_degrees,
                    fmc.lat_minutes, fmc.lon_hemisphere, fmc.lon_degrees, fmc.lon_minutes,
                    fmc.course_text);
        break;
    case LINE_WAYPOINT:
        format_text(text, size, "%02d%-25s", fmc.route_first, " ");
        break;
    default:
        copy_text(text, size, BLANK_LINE);
        break;
    }
    return true;
}

double pos_ref_page_key_term(int line, LineKind kind) {
    if (kind != LINE_DATA) return 0.0;
    switch (line) {
    case LINE_TIME:
        return clock_key_term();
    case LINE_WIND:
        return WIND_DIRECTION_KEY_WEIGHT * fmc.wind_direction + WIND_SPEED_KEY_WEIGHT * fmc.wind_speed;
    case LINE_POSITION:
        return LAT_DEGREES_KEY_WEIGHT * fmc.lat_degrees + LAT_MINUTES_KEY_WEIGHT * fmc.lat_minutes +
               LON_DEGREES_KEY_WEIGHT * fmc.lon_degrees + LON_MINUTES_KEY_WEIGHT * fmc.lon_minutes;
    default:
        return 0.0;
    }
}

int pos_ref_page_select(int line, KeySide side) {
    if (line == LINE_WAYPOINT && side == KEY_LEFT) return set_active_waypoint();
    return 0;
}
