// The flight-plan library over a fuzzed "FMSplans.fmc": the plans are listed
// and each listed plan recalled, then one plan is stored or removed, and the
// library is listed and recalled again. Besides the sanitizers, the target
// checks what a rewrite promises: every plan that recalled before still
// recalls the same afterwards, in the same order (only a removed plan goes,
// and a stored route reads back among them).
//
// Input: one byte choosing the change (bit 0: store or remove) and the plan
// it concerns (the rest, modulo the plans listed), then the library's
// contents. A store saves the recalled plan (or, with no plan, a fixed route)
// again. A library longer than the 60 plans a listing shows is exercised but
// not compared, since a change moves plans across that limit.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/route/plan_library.h"
#include "fmc/route/route.h"
#include "fuzz/fuzz_support.h"

namespace {

// Runway records of the airports the fixed route and most seeds use, so a
// recall restores runway lengths and frequencies from them.
const char AIRPORTS[] =
    "XAAA w N 47 27.0 W 122 18.5\n"
    "16L 3000 ww 118.10\n"
    "34R 3000 ww 121.50\n"
    "- - - -\n"
    "XBBB w N 45 35.0 W 122 36.0\n"
    "09 2500 ww 119.20\n"
    "- - - -\n";

struct Listing {
    std::vector<std::string> recalled;  // what each plan that loads recalls, in file order
    std::vector<int> recalled_index;    // its index in the listing
    bool overflow;                      // more plans than a listing shows
    int listed;                         // plans listed, up to the last with a name
};

void append(std::string& out, const char* text) {
    out += text;
    out += '|';
}

void append(std::string& out, double v) {
    char buf[64];
    snprintf(buf, sizeof buf, "%a|", std::isnan(v) ? NAN : v);  // every NaN alike
    out += buf;
}

// Everything a recall puts into the route and the ROUTE page; empty when the
// plan did not load (the route is left empty).
std::string recalled_route() {
    if (text_empty(fmc.route_ident[0]) && fmc.route_count <= 1 && text_empty(fmc.route_ident[1])) return {};
    std::string out = std::to_string(fmc.route_count) + '|';
    for (int i = 0; i <= fmc.route_count && i < MAX_ROUTE_ENTRIES; i++) {
        append(out, fmc.route_ident[i]);
        append(out, fmc.route_lat[i]);
        append(out, fmc.route_lon[i]);
        append(out, fmc.route_alt_text[i]);
        out += std::to_string(fmc.route_alt[i]) + '|';
    }
    for (const ChosenRunway* r : {&fmc.departure_runway, &fmc.destination_runway}) {
        append(out, r->ident);
        append(out, r->length);
        append(out, r->frequency);
    }
    append(out, fmc.sid_label);
    append(out, fmc.star_label);
    return out;
}

Listing read_library() {
    Listing l{};
    fmc_reset_state();
    list_plans(PLANS_RECALL);
    l.overflow = fmc.plans_overflow != 0;
    for (int i = 0; i < MAX_PLANS; i++)
        if (!text_empty(fmc.plan_names[i])) l.listed = i + 1;
    for (int i = 0; i < l.listed; i++) {
        fmc_reset_state();
        recall_plan(i);
        std::string r = recalled_route();
        if (!r.empty()) {
            l.recalled.push_back(r);
            l.recalled_index.push_back(i);
        }
    }
    return l;
}

// Whether `part` stands in `whole` in the same order, with `extra` more
// entries in `whole`.
bool in_order(const std::vector<std::string>& part, const std::vector<std::string>& whole, size_t extra) {
    if (whole.size() != part.size() + extra) return false;
    size_t j = 0;
    for (const std::string& w : whole)
        if (j < part.size() && w == part[j]) j++;
    return j == part.size();
}

void print(const char* title, const Listing& l) {
    fprintf(stderr, "%s: %d listed%s\n", title, l.listed, l.overflow ? ", more" : "");
    for (const std::string& r : l.recalled) fprintf(stderr, "  %s\n", r.c_str());
}

[[noreturn]] void fail(const char* what, const Listing& before, const Listing& after) {
    fprintf(stderr, "plan library: %s\n", what);
    print("before", before);
    print("after", after);
    abort();
}

void lay_out_route() {
    copy_text(fmc.route_ident[0], "XAAA");
    fmc.route_lat[0] = 47.45;
    fmc.route_lon[0] = -122.308333;
    copy_text(fmc.route_ident[1], "XBBB");
    fmc.route_lat[1] = 45.583333;
    fmc.route_lon[1] = -122.6;
    fmc.route_count = 1;
    copy_text(fmc.departure_airport, "XAAA");
    copy_text(fmc.destination_airport, "XBBB");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_work_folder("fuzz-plan-library");
    fuzz::write_file("airdata.fmc", AIRPORTS);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool store = data[0] & 1;
    int pick = data[0] >> 1;
    fuzz::write_file(PLAN_LIBRARY_FILE, data + 1, size - 1);

    Listing before = read_library();
    int index = before.listed > 0 ? pick % before.listed : 0;
    bool stored_ok = false;
    fmc_reset_state();
    if (store) {
        if (before.listed > 0) recall_plan(index);
        if (recalled_route().empty()) lay_out_route();
        store_plan();
        stored_ok = text_empty(fmc.scratchpad);
    } else {
        remove_plan(index);
    }
    Listing after = read_library();
    if (before.overflow || after.overflow) return 0;

    if (store) {
        // A route that could not be stored (an entry without identifier)
        // leaves its message; a stored one must be among the plans read back.
        size_t stored = stored_ok ? 1 : 0;
        if (!in_order(before.recalled, after.recalled, stored)) fail("a store changed the plans already stored", before, after);
    } else {
        std::vector<std::string> kept;
        for (size_t i = 0; i < before.recalled.size(); i++)
            if (before.recalled_index[i] != index) kept.push_back(before.recalled[i]);
        if (!in_order(kept, after.recalled, 0)) fail("a remove changed the other plans", before, after);
    }
    return 0;
}
