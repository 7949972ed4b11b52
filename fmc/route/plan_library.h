// The flight-plan library: routes stored by name in the text file
// "FMSplans.fmc" in the host's current directory, listed, recalled into the
// route model and removed. The FLIGHT PLANS pages call these four operations.
//
// A plan is named "departure*destination". The file keeps its plans in name
// order; a plan stored under a name already present goes before the older
// plans of that name. Every change writes the complete new library into
// "FMStmp.fmc", flushes it to disk and then puts it in place of the library
// in one step, so a failure (or the simulator dying) at any moment leaves
// either the old or the new library, never a mixture.
//
// Failures are scratchpad messages: "FILE NOT FOUND" (with the ROUTE page)
// when a file cannot be opened or the new library cannot be written,
// "MORE THAN 60 PLANS IN FILE" when a listing stops at 60 plans,
// "INCOMPLETE FLIGHT PLAN" (with the ROUTE page) when the route to store lacks
// an airport.
#pragma once

constexpr const char PLAN_LIBRARY_FILE[] = "FMSplans.fmc";
constexpr const char PLAN_TEMP_FILE[] = "FMStmp.fmc";

// Text written for a runway or procedure field that is not set.
constexpr const char PLAN_UNSET_FIELD[] = "***";

// Each copy of a plan adds one blank after its header's count. The blank is
// only added while the header line is shorter than this (characters), so
// headers stop growing far below the 1000-character line limit however
// often the library is rewritten.
constexpr unsigned PLAN_HEADER_BLANK_LIMIT = 200;

// plans_mode values: what a pick on the FLIGHT PLANS list pages does.
constexpr int PLANS_VIEW = 1;
constexpr int PLANS_RECALL = 2;
constexpr int PLANS_REMOVE = 3;

// Reads the names of the first 60 plans into `plan_names` (the rest emptied),
// sets `plans_overflow` when there are more, `plans_mode` := mode and shows
// FLIGHT PLANS 1/5 (page 11).
void list_plans(int mode);

// Stores the route in memory under "departure*destination" and shows the
// ROUTE page with an empty scratchpad. Creates the library when it is missing.
void store_plan();

// Replaces the route with plan `index` (file order), restoring its runways'
// lengths and frequencies from "airdata.fmc" and its SID/STAR labels, and
// recomputes legs and progress. An index without a plan leaves the route
// emptied. Shows the ROUTE page.
void recall_plan(int index);

// Deletes plan `index` from the library, then lists the plans again in remove
// mode and marks every line pair changed.
void remove_plan(int index);

#ifdef CORVANE_FAULT_INJECTION
// Test builds only: the n-th file operation of a library rewrite (opening the
// temporary file, each line written, the flush, the sync, the close, the
// replace; counted from 1) fails as if the disk had refused it. 0 = never.
extern int plan_fault_at_step;
#endif
