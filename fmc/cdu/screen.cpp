// The CDU screen: the title line, the six line pairs, the scratchpad line and
// the two lines of the mini strip.
//
// Each line is a string element whose callback the host calls when it draws.
// A callback sets the line's colour, writes its text into the host's buffer
// and returns a redraw key; the host draws the line again only when the key
// differs from the one before. Keys are built from the page, the brightness
// and the line pair's redraw toggle (plus live values on some pages), so any
// of them changing redraws the line.
//
// Every text is formatted into a local line buffer first and then copied into
// the host's buffer, which holds the element's maximum characters plus two
// bytes: nothing is written past that, and no line is longer than 27
// characters.
#include <cstring>

#include "fmc/cdu/cdu.h"
#include "fmc/cdu/messages.h"
#include "fmc/frame/binding.h"
#include "fmc/frame/text.h"
#include "fmc/navdata/navdata.h"
#include "fmc/pages/pages.h"
#include "fmc/route/plan_library.h"

using host::StringElement;

namespace {

constexpr double TOGGLE_KEY_WEIGHT = 1000.0;   // redraw-key weight of a line pair's toggle
constexpr double BRIGHT_KEY_WEIGHT = 100.0;    // redraw-key weight of the brightness
constexpr double RATE_WHOLE_KEY_WEIGHT = 30.0;
constexpr double RATE_HUNDREDTHS_KEY_WEIGHT = 300.0;
constexpr int HOST_BUFFER_SLACK = 2;           // host buffers hold max chars + 2 bytes

int brightness() { return fmc.bright_mode == 1 ? 1 : 0; }

double page_key() { return BRIGHT_KEY_WEIGHT * fmc.bright_mode + fmc.current_page; }

// The value the host hands a line: the element's first source variable, 0
// when it has none (as every line of this gauge).
double host_value(const StringElement* e) { return e->source[0].id != 0 ? e->source[0].value : 0.0; }

// Bytes of the host's buffer that a line may use.
size_t line_bytes(const StringElement* e) {
    int bytes = e->max_chars + HOST_BUFFER_SLACK;
    if (bytes > SCREEN_LINE_SIZE) bytes = SCREEN_LINE_SIZE;
    if (bytes < 1) bytes = 1;
    return static_cast<size_t>(bytes);
}

void write_line(StringElement* e, const char* text) {
    if (e->text != nullptr) copy_text(e->text, line_bytes(e), text);
}

bool on_procedure_pages(int page) { return page >= PAGE_PROCEDURES_FIRST && page <= PAGE_PROCEDURES_LAST; }

// Colour pair of a line of line pair `line`. Label lines are cyan and data
// lines white, with PROGRESS showing its active-waypoint pair in magenta and
// the SIDs/STARs pages alternating cyan and white by pair.
const uint32_t* pair_colour(int line, LineKind kind, int page) {
    bool procedures = on_procedure_pages(page);
    bool odd = line % 2 == 1;
    if (odd) {
        if (kind == LINE_LABEL) return COLOUR_CYAN;
        return procedures ? COLOUR_CYAN : COLOUR_WHITE;
    }
    if (line == 2 && page == PAGE_PROGRESS) return COLOUR_MAGENTA;
    if (kind == LINE_LABEL) return procedures ? COLOUR_WHITE : COLOUR_CYAN;
    return COLOUR_WHITE;
}

// Title of the current page; false for page numbers without a title.
bool title_text(char* text, size_t size) {
    int page = fmc.current_page;
    if (page == PAGE_ROUTE) {
        copy_text(text, size, TITLE_ROUTE);
    } else if (page >= PAGE_RUNWAYS_FIRST && page <= PAGE_RUNWAYS_LAST) {
        const int number = page - PAGE_RUNWAYS_FIRST + 1;
        if (fmc.runway_side == DEPARTURE_SIDE) format_text(text, size, TITLE_DEPARTURE_RUNWAYS, number);
        else if (fmc.runway_side == DESTINATION_SIDE) format_text(text, size, TITLE_DESTINATION_RUNWAYS, number);
        else return false;
    } else if (page == PAGE_PROGRESS) {
        copy_text(text, size, TITLE_PROGRESS);
    } else if (page == PAGE_POS_REF) {
        copy_text(text, size, TITLE_POS_REF);
    } else if (page == PAGE_CHOOSE_FIRST) {
        copy_text(text, size, TITLE_CHOOSE_FIRST);
    } else if (page == PAGE_CHOOSE_LAST) {
        copy_text(text, size, TITLE_CHOOSE_LAST);
    } else if (page == PAGE_PLANS_MENU) {
        copy_text(text, size, TITLE_PLANS_MENU);
    } else if (page >= PAGE_PLANS_LIST_FIRST && page <= PAGE_PLANS_LIST_LAST) {
        const char* format = nullptr;
        if (fmc.plans_mode == PLANS_VIEW) format = TITLE_PLANS_VIEW;
        else if (fmc.plans_mode == PLANS_RECALL) format = TITLE_PLANS_RECALL;
        else if (fmc.plans_mode == PLANS_REMOVE) format = TITLE_PLANS_REMOVE;
        else return false;
        format_text(text, size, format, page - PAGE_PLANS_LIST_FIRST + 1);
    } else if (page >= PAGE_LEGS_FIRST && page <= PAGE_LEGS_LAST) {
        format_text(text, size, TITLE_LEGS, page - PAGE_LEGS_FIRST + 1);
    } else if (on_procedure_pages(page)) {
        const int number = page - PAGE_PROCEDURES_FIRST + 1;
        if (fmc.procedure_side == PROCEDURE_SID) format_text(text, size, TITLE_SIDS, number);
        else if (fmc.procedure_side == PROCEDURE_STAR) format_text(text, size, TITLE_STARS, number);
        else return false;
    } else {
        return false;
    }
    return true;
}

// Redraw key of the mini strip lines: they follow the clock and the RATE.
double mini_key(const StringElement* e) { return host_value(e) + clock_key_term(); }

} // namespace

double clock_key_term() {
    return sim_var_value(VAR_CLOCK_HOURS) + sim_var_value(VAR_CLOCK_MINUTES) +
           sim_var_value(VAR_CLOCK_SECONDS) + RATE_WHOLE_KEY_WEIGHT * fmc.rate_whole +
           RATE_HUNDREDTHS_KEY_WEIGHT * fmc.rate_hundredths;
}

// Flipped, not set: each change moves the pair's keys by 1000. Two changes
// between two calls of a line's callback cancel out, and the host then does
// not redraw that line.
void mark_line_changed(int line) {
    if (line >= 1 && line <= LINE_PAIRS) fmc.line_redraw_toggle[line - 1] ^= 1;
}

double HOSTCALL title_line(StringElement* e) {
    e->foreground = COLOUR_CYAN[brightness()];
    double key = page_key();
    char line[SCREEN_LINE_SIZE];
    if (title_text(line, sizeof line)) write_line(e, line);
    return key;
}

double pair_line(StringElement* e, int line, LineKind kind) {
    int page = fmc.current_page;
    e->foreground = pair_colour(line, kind, page)[brightness()];

    const PageGroup* group = page_group(page);
    double key = TOGGLE_KEY_WEIGHT * fmc.line_redraw_toggle[line - 1] + page_key();
    if (group != nullptr && group->key_term != nullptr) key += group->key_term(line, kind);

    char text[SCREEN_LINE_SIZE];
    if (group != nullptr && group->text != nullptr && group->text(line, kind, text, sizeof text))
        write_line(e, text);
    return key;
}

double HOSTCALL scratchpad_line(StringElement* e) {
    e->foreground = COLOUR_GREEN[brightness()];
    // On FLIGHT PLANS the scratchpad carries the way out instead of an entry.
    if (fmc.current_page >= PAGE_PLANS_MENU && fmc.current_page <= PAGE_PLANS_LIST_LAST)
        show_message(fmc.plans_overflow == 1 ? MSG_PLANS_OVERFLOW_PROMPT : MSG_PLANS_PROMPT);

    double key = BRIGHT_KEY_WEIGHT * fmc.bright_mode;
    if (e->text == nullptr) return key;
    // A changed text gives the even key once and copies the text; the next
    // call finds the buffer equal and gives the odd key again. So the key
    // changes whenever the text does, and the host redraws the line.
    size_t bytes = line_bytes(e);
    if (strncmp(e->text, fmc.scratchpad, bytes - 1) == 0) return key + 1;
    write_line(e, fmc.scratchpad);
    return key;
}

double HOSTCALL mini_line_1(StringElement* e) {
    e->foreground = COLOUR_GREEN[brightness()];
    double key = mini_key(e);
    char text[SCREEN_LINE_SIZE];
    format_into(text, "%02d:%02d:%02d%6d.%02d", fmc.clock_hours, fmc.clock_minutes, fmc.clock_seconds,
                fmc.rate_whole, fmc.rate_hundredths);
    write_line(e, text);
    return key;
}

double HOSTCALL mini_line_2(StringElement* e) {
    e->foreground = COLOUR_GREEN[brightness()];
    double key = mini_key(e);
    char text[SCREEN_LINE_SIZE];
    format_into(text, MINI_LINE_2_FORMAT, fmc.progress_to, fmc.course_text, fmc.distance_text);
    write_line(e, text);
    return key;
}
