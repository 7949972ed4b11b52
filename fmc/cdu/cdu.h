// The control and display unit: the keypad and scratchpad, the function keys
// and page control, the common dispatch of the twelve line-select keys, and
// the screen line callbacks.
//
// Everything here works on the one FMC state record; the mouse handlers and
// callbacks are what the binding tables hand to the host. Handlers return 1
// when they acted and 0 when they refused (and then changed nothing, unless a
// message says otherwise).
#pragma once

#include "fmc/frame/fmc_state.h"
#include "host/gauge_host.h"

// ---------------------------------------------------------------------------
// Page numbering (`current_page`). Groups start at 1, 10, 21 and 31; the values
// 9, 16-20 and 30 belong to no page and are never set.
constexpr int PAGE_ROUTE = 1;
constexpr int PAGE_RUNWAYS_FIRST = 2;      // RUNWAYS 1/3 .. 3/3
constexpr int PAGE_RUNWAYS_LAST = 4;
constexpr int PAGE_PROGRESS = 5;
constexpr int PAGE_POS_REF = 6;
constexpr int PAGE_CHOOSE_FIRST = 7;       // CHOOSE DESIRED POINT 1/2, 2/2
constexpr int PAGE_CHOOSE_LAST = 8;
constexpr int PAGE_PLANS_MENU = 10;        // FLIGHT PLANS menu
constexpr int PAGE_PLANS_LIST_FIRST = 11;  // FLIGHT PLANS list 1/5 .. 5/5
constexpr int PAGE_PLANS_LIST_LAST = 15;
constexpr int PAGE_LEGS_FIRST = 21;        // RTE LEGS 1/9 .. 9/9
constexpr int PAGE_LEGS_LAST = 29;
constexpr int PAGE_PROCEDURES_FIRST = 31;  // SIDs or STARs 1/8 .. 8/8
constexpr int PAGE_PROCEDURES_LAST = 38;

// Titles of the pages, as the title line shows them. The formats of the
// paged lists take the page's number (1-based); the number after the slash
// is the list's page count. The host's map reads the route off the screen
// by these same texts.
constexpr char TITLE_ROUTE[] = "           ROUTE           ";
constexpr char TITLE_DEPARTURE_RUNWAYS[] = "  DEPARTURE RUNWAYS - %1d/3";
constexpr char TITLE_DESTINATION_RUNWAYS[] = " DESTINATION RUNWAYS - %1d/3";
constexpr char TITLE_PROGRESS[] = "          PROGRESS         ";
constexpr char TITLE_POS_REF[] = "          POS REF          ";
constexpr char TITLE_CHOOSE_FIRST[] = "CHOOSE DESIRED POINT -- 1/2";
constexpr char TITLE_CHOOSE_LAST[] = "CHOOSE DESIRED POINT -- 2/2";
constexpr char TITLE_PLANS_MENU[] = "       FLIGHT PLANS        ";
constexpr char TITLE_PLANS_VIEW[] = "FLIGHT PLANS -  VIEW  - %1d/5";
constexpr char TITLE_PLANS_RECALL[] = "FLIGHT PLANS - RECALL - %1d/5";
constexpr char TITLE_PLANS_REMOVE[] = "FLIGHT PLANS - REMOVE - %1d/5";
constexpr char TITLE_LEGS[] = "        RTE LEGS %1d/9       ";
constexpr char TITLE_SIDS[] = "   DEPARTURE SIDs - %1d/8";
constexpr char TITLE_STARS[] = "  DESTINATION STARs - %1d/8";

// Plans on one FLIGHT PLANS list page: down the left column, then the right.
constexpr int PLANS_PER_LIST_PAGE = 2 * LINE_PAIRS;

// The strip's second line: the active waypoint (its first 8 characters),
// the course and the distance to it.
constexpr char MINI_LINE_2_FORMAT[] = "%-8s %3s %4s";
constexpr int MINI_IDENT_CHARS = 8;

// Which line of a line pair, and which column of line-select keys.
enum LineKind : int { LINE_LABEL = 0, LINE_DATA = 1 };
enum KeySide : int { KEY_LEFT = 0, KEY_RIGHT = 1 };

// Text of one screen line: 27 characters and the terminator.
constexpr int SCREEN_LINE_SIZE = SCREEN_LINE_CHARS + 1;

// ---------------------------------------------------------------------------
// Helpers for the page actions.

// Marks line pair `line` (1..6) as changed without a page change, so the host
// redraws both of its lines.
void mark_line_changed(int line);

// Empties the scratchpad: the whole text buffer and the typed count.
void empty_scratchpad();

// Takes the scratchpad as a line-select action's entry: copies it into
// `entry_text`, then empties it. The typed text is gone from the scratchpad
// whatever the action then finds.
void take_scratchpad();

// The decimal number at the start of a typed entry: blanks skipped, an
// optional sign, digits; 0 when there is none. Clamped to the int range, so a
// long run of digits cannot overflow.
int typed_integer(const char* text);

// ---------------------------------------------------------------------------
// Keypad.

// Types one character into the scratchpad (what all 38 character keys do).
int type_character(char c);

template <char C>
int HOSTCALL character_key(int, int) { return type_character(C); }

int HOSTCALL clear_key(int, int);

// ---------------------------------------------------------------------------
// Function keys.
int HOSTCALL brightness_key(int, int);  // BRT/DIM
int HOSTCALL route_key(int, int);       // RTE
int HOSTCALL legs_key(int, int);        // LEGS
int HOSTCALL progress_key(int, int);    // PROG
int HOSTCALL pos_ref_key(int, int);     // POS
int HOSTCALL prev_key(int, int);        // PREV
int HOSTCALL next_key(int, int);        // NEXT
int HOSTCALL exec_key(int, int);        // EXEC

// ---------------------------------------------------------------------------
// Line-select keys: the common dispatch for key `line` (1..6) on `side`.
int line_select(int line, KeySide side);

// True when the key is refused before the page's own action is asked: the
// route is active, or the current page is one the key does nothing on.
bool line_key_refused(int line, KeySide side);

template <int LINE, KeySide SIDE>
int HOSTCALL line_select_key(int, int) { return line_select(LINE, SIDE); }

// ---------------------------------------------------------------------------
// Screen line callbacks. Each sets its element's colour, writes the line text
// into the element's buffer and returns the redraw key.
double HOSTCALL title_line(host::StringElement* element);
double pair_line(host::StringElement* element, int line, LineKind kind);
double HOSTCALL scratchpad_line(host::StringElement* element);
double HOSTCALL mini_line_1(host::StringElement* element);
double HOSTCALL mini_line_2(host::StringElement* element);

// Redraw-key term of a line showing the clock and the RATE (the mini strip's
// first line, POS REF's TIME line): changes whenever one of them does.
double clock_key_term();

template <int LINE, LineKind KIND>
double HOSTCALL pair_line_callback(host::StringElement* element) {
    return pair_line(element, LINE, KIND);
}

// Colour words (0x00BBGGRR) of the screen, dim and bright.
constexpr uint32_t COLOUR_CYAN[2] = {0x808000, 0xffff00};
constexpr uint32_t COLOUR_WHITE[2] = {0xc3c3c3, 0xffffff};
constexpr uint32_t COLOUR_MAGENTA[2] = {0x800080, 0xff00ff};
constexpr uint32_t COLOUR_GREEN[2] = {0x008000, 0x00ff00};
