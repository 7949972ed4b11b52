// The expectations on gauge elements; see expectations.h.
#include "panelhost/scenario/expectations.h"

#include <cmath>

namespace panelhost {

namespace {
constexpr double DEFAULT_NEEDLE_TOLERANCE = 1e-9;
}

int element_index(const Gauge& g, const std::string& name) {
    auto index = g.element_index(name);
    if (!index || *index < 0 || *index >= static_cast<int>(g.element_count()))
        throw HostError(g.gauge_name() + " has no element " + name);
    return *index;
}

std::string element_label(const Gauge& g, int index) {
    std::string name = g.element_name(index);
    return name.empty() ? "element " + std::to_string(index) : name;
}

ElementView element_of_kind(const Gauge& g, const std::string& name, ElementKind kind) {
    ElementView v = g.element(element_index(g, name));
    if (v.kind != kind) throw HostError(element_label(g, v.index) + " is not a " + kind_name(kind) + " element");
    return v;
}

ElementCheck check_element(const Gauge& g, const ScriptLine& l) {
    const std::string& what = l.words[l.name_words - 1];
    if (what == "text" || what == "contains") {
        const bool whole = what == "text";
        ElementView v = element_of_kind(g, l.arg(0), ElementKind::String);
        const std::string& want = l.arg(1);
        const bool holds = whole ? v.text == want : v.text.find(want) != std::string::npos;
        return {holds, element_label(g, v.index) + (whole ? " " : " containing ") + in_quotes(want), in_quotes(v.text)};
    }
    if (what == "colour" || what == "color") {
        ElementView v = element_of_kind(g, l.arg(0), ElementKind::String);
        const uint32_t want = unsigned_32(l.arg(1));
        return {v.foreground == want, element_label(g, v.index) + " colour " + hex(want, 6), hex(v.foreground, 6)};
    }
    if (what == "hidden" || what == "visible") {
        const bool hidden = what == "hidden";
        ElementView v = g.element(element_index(g, l.arg(0)));
        return {v.hidden == hidden, element_label(g, v.index) + (hidden ? " hidden" : " visible"),
                v.hidden ? "hidden" : "visible"};
    }
    if (what == "icon") {
        ElementView v = element_of_kind(g, l.arg(0), ElementKind::Icon);
        const int want = whole_number(l.arg(1));
        return {v.picture == want, element_label(g, v.index) + " picture " + std::to_string(want),
                "picture " + std::to_string(v.picture)};
    }
    if (what == "needle") {
        ElementView v = element_of_kind(g, l.arg(0), ElementKind::Needle);
        const double want = number(l.arg(1));
        const double tolerance = l.args() == 3 ? number(l.arg(2)) : DEFAULT_NEEDLE_TOLERANCE;
        return {std::fabs(v.needle_value - want) <= tolerance, element_label(g, v.index) + " needle " + number_text(want),
                number_text(v.needle_value)};
    }
    throw HostError("no element expectation " + what);
}

} // namespace panelhost
