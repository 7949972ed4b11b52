// The CDU pages: where each page's line texts and line-select actions plug into
// the screen and the key dispatch.
//
// How a page plugs in
// -------------------
// Every page group is one unit fmc/pages/<group>.cpp that defines the
// functions declared for it below; the static table in pages.cpp maps page
// numbers (`current_page`) to those functions. Until a group is built its unit
// shows empty lines and refuses its line-select keys.
//
//   <group>_text(line, kind, text, size)
//       Writes line pair `line` (1..6), its label line (LINE_LABEL) or its data
//       line (LINE_DATA), for the current page into `text`, a buffer of `size`
//       bytes (SCREEN_LINE_SIZE: 27 characters and the terminator). Use
//       format_text(text, size, ...) or copy_text(text, size, ...): both cut
//       at the buffer. Return false when the page has no text for that line;
//       the screen then leaves the line as it was.
//       Colours and the title line are the screen's (fmc/cdu/screen.cpp).
//
//   <group>_select(line, side)
//       The page's own action for line-select key `line` (1..6) on `side`.
//       Return 1 when it acted, 0 when it refused. An action that reads the
//       scratchpad usually takes it first with take_scratchpad() (into
//       `entry_text`, scratchpad emptied). An action that changes what
//       line pair `line` shows without changing the page calls
//       mark_line_changed(line). A bad entry shows a message (show_message)
//       and returns 0.
//       The common dispatch (fmc/cdu/page_control.cpp) calls it only after its
//       own refusals: never while the route is active, never for a key that
//       the page's refusal table excludes. Exceptions, taken before those
//       refusals: CHOOSE DESIRED POINT (left keys) and FLIGHT PLANS (menu left
//       keys, list pages all keys) are called and the key reports 1 whatever
//       the action returns; PROGRESS 6R is called and the key then reports 0.
//
//   <group>_key_term(line, kind)      (PROGRESS and POS REF only)
//       Live values added to the line's redraw key, so the host redraws the
//       line when one of them changes. 0 when nothing live is shown.
//
// The screen reads `current_page` itself; the functions read it too when a
// group spans several pages.
#pragma once

#include <cstddef>

#include "fmc/cdu/cdu.h"

// A screen line of 27 blanks: what a page shows on a line that carries
// nothing, so that the line is redrawn empty rather than left as it was.
constexpr char BLANK_LINE[] = "                           ";

using PageTextFn = bool (*)(int line, LineKind kind, char* text, size_t size);
using PageKeyTermFn = double (*)(int line, LineKind kind);
using PageSelectFn = int (*)(int line, KeySide side);

struct PageGroup {
    int first_page;           // first `current_page` of the group
    int last_page;            // last `current_page` of the group
    PageTextFn text;          // line texts
    PageKeyTermFn key_term;   // live redraw-key terms, or null
    PageSelectFn select;      // line-select actions
};

// The group that shows `page`, or null for page numbers that belong to no
// page (9, 16-20, 30 and anything out of range).
const PageGroup* page_group(int page);

// ROUTE, page 1.
bool route_page_text(int line, LineKind kind, char* text, size_t size);
int route_page_select(int line, KeySide side);

// RUNWAYS, pages 2-4 (`runway_side` picks the list).
bool runways_page_text(int line, LineKind kind, char* text, size_t size);
int runways_page_select(int line, KeySide side);

// PROGRESS, page 5.
bool progress_page_text(int line, LineKind kind, char* text, size_t size);
double progress_page_key_term(int line, LineKind kind);
int progress_page_select(int line, KeySide side);

// POS REF, page 6.
bool pos_ref_page_text(int line, LineKind kind, char* text, size_t size);
double pos_ref_page_key_term(int line, LineKind kind);
int pos_ref_page_select(int line, KeySide side);

// CHOOSE DESIRED POINT, pages 7-8.
bool choose_page_text(int line, LineKind kind, char* text, size_t size);
int choose_page_select(int line, KeySide side);

// FLIGHT PLANS, menu page 10 and list pages 11-15.
bool plans_page_text(int line, LineKind kind, char* text, size_t size);
int plans_page_select(int line, KeySide side);

// RTE LEGS, pages 21-29.
bool legs_page_text(int line, LineKind kind, char* text, size_t size);
int legs_page_select(int line, KeySide side);

// SIDs or STARs, pages 31-38 (`procedure_side` picks the list).
bool procedures_page_text(int line, LineKind kind, char* text, size_t size);
int procedures_page_select(int line, KeySide side);
