// The expectations on what a gauge's elements show (`expect text`, `expect
// contains`, `expect colour`/`color`, `expect hidden`/`visible`, `expect
// icon`, `expect needle`; docs/SCENARIOS.md), as one check each: the script
// runner counts and reports them, and the cockpit's replay of a saved
// session (panelhost/server/session_replay.h) checks the same lines with the
// same words.
#pragma once

#include "panelhost/core/panel_host.h"
#include "panelhost/scenario/command_table.h"

#include <string>

namespace panelhost {

// What an expectation found: whether it holds, and the words of its report
// "expected EXPECTED, got GOT".
struct ElementCheck {
    bool holds = false;
    std::string expected, got;
};

// The line's expectation on `gauge` (the line's words as the command table
// checked them: the name's words, then ELEM and what it must show). Throws
// HostError for an element the gauge has not, or one of another kind.
ElementCheck check_element(const Gauge& gauge, const ScriptLine& line);

// An element by name or tree index; throws HostError when the gauge has none.
int element_index(const Gauge& gauge, const std::string& name);
// The element's name, or "element N".
std::string element_label(const Gauge& gauge, int index);
// What an element of that kind shows; throws HostError for another kind.
ElementView element_of_kind(const Gauge& gauge, const std::string& name, ElementKind kind);

} // namespace panelhost
