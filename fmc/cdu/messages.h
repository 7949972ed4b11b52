// Scratchpad messages: the only way the gauge reports a failure or a prompt to
// the pilot. A message replaces the scratchpad text; the typed-character count
// is left alone (line-select actions zero it before they validate an entry, so
// a message normally stands with a count of 0).
#pragma once

#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"

constexpr const char MSG_INVALID_ENTRY[] = "INVALID ENTRY";
constexpr const char MSG_DATA_NOT_FOUND[] = "DATA NOT FOUND";
constexpr const char MSG_FILE_NOT_FOUND[] = "FILE NOT FOUND";
constexpr const char MSG_TOO_MANY_WAYPOINTS[] = "TOO MANY WAYPOINTS";
constexpr const char MSG_NO_SIDS[] = "NO SIDs DEFINED";
constexpr const char MSG_NO_STARS[] = "NO STARs DEFINED";
constexpr const char MSG_TOO_MANY_PLANS[] = "MORE THAN 60 PLANS IN FILE";
constexpr const char MSG_INCOMPLETE_PLAN[] = "INCOMPLETE FLIGHT PLAN";
constexpr const char MSG_PLANS_PROMPT[] = "  *** CLR *** - TO CANCEL";
constexpr const char MSG_PLANS_OVERFLOW_PROMPT[] = ">60 PLANS - 'CLR' TO CANCEL";

inline void show_message(const char* message) { copy_text(fmc.scratchpad, message); }
