// Tests of the engine display gauge, run against the two built modules
// (Pelorin and Pelorin2) loaded the way the host loads them: dlopen, the
// exported Linkage and ImportTable, a service table of our own, install, and
// then the element callbacks reached through the element tree.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/gauge_host.h"

namespace {

constexpr double VALUE_TOLERANCE = 1e-6;  // returned figures, from hand-computed decimals

// ---------------------------------------------------------------------------
// Test-side host: a service table that records every call and, at install,
// gives each string element a text buffer.

struct ServiceCall {
    int slot;
    host::ElementHeader* root;
    intptr_t parameter;  // 0 for the one-argument services
};

std::vector<ServiceCall> recorded_calls;

// Text buffers: the element may use max chars + 1 bytes (text and its NUL);
// the host guarantees max chars + 2. Everything after max chars + 1 is a guard
// filled with GUARD_BYTE that a readout must never touch.
constexpr int TEXT_GUARD_BYTES = 32;
constexpr char GUARD_BYTE = '#';
std::vector<std::unique_ptr<char[]>> text_buffers;
char background_image[16];

void for_each_element(host::ElementHeader* e, void (*visit)(host::ElementHeader*)) {
    visit(e);
    if (e->children)
        for (host::ElementHeader** c = e->children; *c; ++c) for_each_element(*c, visit);
}

void give_text_buffer(host::ElementHeader* e) {
    if (e->type != host::ELEMENT_STRING) return;
    auto* s = reinterpret_cast<host::StringElement*>(e);
    size_t size = static_cast<size_t>(s->max_chars) + 2 + TEXT_GUARD_BYTES;
    text_buffers.push_back(std::make_unique<char[]>(size));
    s->text = text_buffers.back().get();
    memset(s->text, GUARD_BYTE, size);
    s->text[0] = '\0';
}

template <int Slot>
void HOSTCALL element_service(host::ElementHeader* root) {
    recorded_calls.push_back({Slot, root, 0});
}

template <int Slot>
void HOSTCALL element_param_service(host::ElementHeader* root, intptr_t parameter) {
    recorded_calls.push_back({Slot, root, parameter});
    if (Slot == host::SLOT_INSTALL_ELEMENTS) {
        for_each_element(root, give_text_buffer);
        reinterpret_cast<host::StaticImageElement*>(root)->image = background_image;
    }
}

host::ServiceTable make_service_table() {
    host::ServiceTable t{};
    auto put = [&](int slot, auto fn) { t.slot[slot] = reinterpret_cast<void (*)()>(fn); };
    put(host::SLOT_QUERY_ELEMENTS, element_service<host::SLOT_QUERY_ELEMENTS>);
    put(host::SLOT_INSTALL_ELEMENTS, element_param_service<host::SLOT_INSTALL_ELEMENTS>);
    put(host::SLOT_INITIALIZE_ELEMENTS, element_service<host::SLOT_INITIALIZE_ELEMENTS>);
    put(host::SLOT_UPDATE_ELEMENTS, element_service<host::SLOT_UPDATE_ELEMENTS>);
    put(host::SLOT_GENERATE_ELEMENTS, element_param_service<host::SLOT_GENERATE_ELEMENTS>);
    put(host::SLOT_DRAW_ELEMENTS, element_service<host::SLOT_DRAW_ELEMENTS>);
    put(host::SLOT_KILL_ELEMENTS, element_service<host::SLOT_KILL_ELEMENTS>);
    return t;
}

host::ServiceTable service_table = make_service_table();

// ---------------------------------------------------------------------------
// The two modules.

struct ModuleBuild {
    const char* path;
    const char* gauge_name;
    double fuel_flow_divisor;
};

const ModuleBuild BUILDS[] = {
    // module file          gauge name   fuel-flow divisor
    {PELORIN_MODULE_PATH, "Pelorin", 30},
    {PELORIN2_MODULE_PATH, "Pelorin2", 60},
};

struct LoadedModule {
    const ModuleBuild* build = nullptr;
    host::ModuleLinkage* linkage = nullptr;
    host::ImportEntry* imports = nullptr;
    host::GaugeHeader* gauge = nullptr;
    host::ElementHeader* root = nullptr;
    std::vector<host::ElementHeader*> elements;  // tree order, root first
};

void collect(host::ElementHeader* e, std::vector<host::ElementHeader*>& out) {
    out.push_back(e);
    if (e->children)
        for (host::ElementHeader** c = e->children; *c; ++c) collect(*c, out);
}

// Loads a module once per test run, hands it the service table and installs
// it, as the host does before anything else.
const LoadedModule& module(const ModuleBuild& build) {
    static LoadedModule loaded[std::size(BUILDS)];
    LoadedModule& m = loaded[&build - BUILDS];
    if (m.build) return m;
    void* handle = dlopen(build.path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        ADD_FAILURE() << "cannot load " << build.path << ": " << dlerror();
        std::abort();
    }
    m.build = &build;
    m.linkage = static_cast<host::ModuleLinkage*>(dlsym(handle, "Linkage"));
    m.imports = static_cast<host::ImportEntry*>(dlsym(handle, "ImportTable"));
    if (!m.linkage || !m.imports) {
        ADD_FAILURE() << build.path << " does not export Linkage and ImportTable";
        std::abort();
    }
    m.imports[0].table = &service_table;
    m.gauge = m.linkage->gauge;
    m.root = m.gauge->elements[0];
    collect(m.root, m.elements);
    m.gauge->install(0);
    return m;
}

// ---------------------------------------------------------------------------
// The element tree as the display is laid out, in tree order.

enum Callback { NONE, N1_READOUT, N2_READOUT, EGT_READOUT, FUEL_FLOW_READOUT, CL_READOUT,
                FOB_READOUT, N1_NEEDLE, EGT_NEEDLE, FLAP_PICTURE };

struct ExpectedElement {
    const char* name;
    int type;
    int resource_id;
    int x, y;
    int parent;         // index in this table, -1 for the root
    uint32_t flags;
    int32_t source[3];  // variable ids of the source slots
    Callback callback;
};

constexpr int S = host::ELEMENT_STRING, N = host::ELEMENT_NEEDLE, I = host::ELEMENT_ICON;

const ExpectedElement TREE[] = {
    // name              type  bitmap    x    y parent flags source variables     callback
    {"root",             0,    4096,     0,   0, -1,   4, {0},                   NONE},
    {"N1 readout 2",     S,    -1,     113,  37,  0,   6, {0xab},                N1_READOUT},
    {"N1 readout 1",     S,    -1,      33,  37,  1,   6, {0x88},                N1_READOUT},
    {"N1 needle 1",      N,    8192,    50,  36,  2,   7, {0x88},                N1_NEEDLE},
    {"N1 needle 2",      N,    8192,   130,  36,  2,   7, {0xab},                N1_NEEDLE},
    {"EGT needle 1",     N,    8192,    48,  86,  2,   7, {0x90},                EGT_NEEDLE},
    {"EGT needle 2",     N,    8192,   128,  86,  2,   7, {0xb3},                EGT_NEEDLE},
    {"N2 readout 1",     S,    -1,      29, 115,  1,   6, {0x87},                N2_READOUT},
    {"N2 readout 2",     S,    -1,     118, 115,  1,   6, {0xaa},                N2_READOUT},
    {"fuel flow 1",      S,    -1,      28, 141,  1,   6, {0x8a},                FUEL_FLOW_READOUT},
    {"fuel flow 2",      S,    -1,     117, 141,  1,   6, {0xad},                FUEL_FLOW_READOUT},
    {"CL readout",       S,    -1,     183,  40,  1,   6, {0x88},                CL_READOUT},
    {"FOB readout",      S,    -1,     202,  72,  1,   6, {0x12f, 0x130, 0x131}, FOB_READOUT},
    {"PARK BRK memo",    I,    12288,  177, 172,  1,   6, {0x143},               NONE},
    {"flap indicator",   I,    16384,  176, 102,  1,   6, {0x148},               FLAP_PICTURE},
    {"EGT readout 1",    S,    -1,      34,  87,  0,   6, {0x90},                EGT_READOUT},
    {"EGT readout 2",    S,    -1,     114,  87,  0,   6, {0xb3},                EGT_READOUT},
};
constexpr size_t TREE_SIZE = std::size(TREE);

int32_t first_source_id(const host::ElementHeader* e) {
    switch (e->type) {
        case host::ELEMENT_STRING: return reinterpret_cast<const host::StringElement*>(e)->source[0].id;
        case host::ELEMENT_NEEDLE: return reinterpret_cast<const host::NeedleElement*>(e)->source.id;
        case host::ELEMENT_ICON: return reinterpret_cast<const host::IconElement*>(e)->source.id;
        default: return 0;
    }
}

std::vector<host::ElementHeader*> elements_with(const LoadedModule& m, Callback cb) {
    std::vector<host::ElementHeader*> out;
    for (size_t i = 0; i < TREE_SIZE && i < m.elements.size(); ++i)
        if (TREE[i].callback == cb) out.push_back(m.elements[i]);
    return out;
}

// A copy of a record field. The records are packed to 4 bytes, so on a 64-bit
// build their pointer fields may sit off their natural alignment: compare
// copies, never references bound to the fields themselves.
template <typename T>
T val(T field) { return field; }

bool all_zero(const void* p, size_t bytes) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < bytes; ++i)
        if (b[i]) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Records.

TEST(EngineDisplay, ModuleRecordsNameTheBuildsGauge) {
    for (const ModuleBuild& build : BUILDS) {
        SCOPED_TRACE(build.gauge_name);
        const LoadedModule& m = module(build);
        EXPECT_EQ(m.linkage->module_id, 0x13);
        ASSERT_NE(val(m.linkage->module_init), nullptr);
        ASSERT_NE(val(m.linkage->module_deinit), nullptr);
        m.linkage->module_init();
        m.linkage->module_deinit();
        EXPECT_EQ(m.linkage->zero12, 0);
        EXPECT_EQ(m.linkage->zero16, 0);
        EXPECT_EQ(m.linkage->zero20, 0);
        EXPECT_EQ(m.linkage->zero28, 0);
        EXPECT_EQ(m.imports[0].id, 0x0F);
        EXPECT_EQ(m.imports[1].id, 0);
        EXPECT_EQ(val(m.imports[1].table), nullptr);

        const host::GaugeHeader* g = m.gauge;
        EXPECT_EQ(g->version, 610);
        EXPECT_STREQ(g->name, build.gauge_name);
        EXPECT_EQ(g->elements[1], nullptr);
        EXPECT_EQ(g->size_value, 100);
        EXPECT_EQ(g->zero40, 0);
        EXPECT_TRUE(all_zero(g->zero48, sizeof g->zero48));
        for (auto* r : {(void*)g->query, (void*)g->install, (void*)g->initialize, (void*)g->update,
                        (void*)g->generate, (void*)g->draw, (void*)g->kill})
            EXPECT_NE(r, nullptr);
    }
}

TEST(EngineDisplay, ElementTreeHasTheDisplaysShape) {
    for (const ModuleBuild& build : BUILDS) {
        SCOPED_TRACE(build.gauge_name);
        const LoadedModule& m = module(build);
        ASSERT_EQ(m.elements.size(), TREE_SIZE);

        // Children in order: each element's child list holds exactly the
        // table's elements naming it as parent.
        for (size_t i = 0; i < TREE_SIZE; ++i) {
            std::vector<host::ElementHeader*> expected_children;
            for (size_t j = 0; j < TREE_SIZE; ++j)
                if (TREE[j].parent == static_cast<int>(i)) expected_children.push_back(m.elements[j]);
            std::vector<host::ElementHeader*> children;
            if (m.elements[i]->children)
                for (host::ElementHeader** c = m.elements[i]->children; *c; ++c) children.push_back(*c);
            EXPECT_EQ(children, expected_children) << TREE[i].name;
        }

        const host::FailureEntry* shared_failures = m.elements[1]->failures;
        ASSERT_NE(shared_failures, nullptr);
        EXPECT_EQ(shared_failures[0].key, 1);
        EXPECT_EQ(shared_failures[0].action, 3);
        EXPECT_EQ(shared_failures[1].key, 0);
        EXPECT_EQ(shared_failures[1].action, 0);

        for (size_t i = 0; i < TREE_SIZE; ++i) {
            const ExpectedElement& x = TREE[i];
            const host::ElementHeader* e = m.elements[i];
            SCOPED_TRACE(x.name);
            EXPECT_EQ(e->type, x.type);
            EXPECT_EQ(e->resource_id, x.resource_id);
            EXPECT_EQ(e->x, x.x);
            EXPECT_EQ(e->y, x.y);
            EXPECT_EQ(e->flags, x.flags);
            EXPECT_EQ(val(e->gauge), m.gauge);
            EXPECT_EQ(val(e->previous), nullptr);
            EXPECT_EQ(e->previous_x | e->previous_y | e->offset_x | e->offset_y, 0);
            EXPECT_TRUE(all_zero(e->reserved, sizeof e->reserved));
            EXPECT_EQ(val(e->failures), i == 0 ? nullptr : shared_failures);
            EXPECT_EQ(first_source_id(e), x.source[0]);
        }
    }
}

TEST(EngineDisplay, ReadoutsShareOneTextStyle) {
    for (const ModuleBuild& build : BUILDS) {
        SCOPED_TRACE(build.gauge_name);
        const LoadedModule& m = module(build);
        for (size_t i = 0; i < TREE_SIZE; ++i) {
            if (TREE[i].type != host::ELEMENT_STRING) continue;
            SCOPED_TRACE(TREE[i].name);
            auto* s = reinterpret_cast<const host::StringElement*>(m.elements[i]);
            bool wide = TREE[i].callback == CL_READOUT || TREE[i].callback == FOB_READOUT;
            EXPECT_EQ(s->width, wide ? 40 : 33);
            EXPECT_EQ(s->max_chars, wide ? 5 : 3);
            EXPECT_EQ(s->height, 14);
            EXPECT_STREQ(s->font, "Courier New Bold");
            EXPECT_EQ(s->font_weight, 400);
            EXPECT_EQ(s->charset, 1);
            EXPECT_EQ(s->format, 0x25u);
            EXPECT_EQ(s->foreground, 0x008000u);
            EXPECT_EQ(s->background, 0u);
            EXPECT_EQ(s->highlight, 0x5c5c5cu);
            EXPECT_NE(val(s->callback), nullptr);
            for (int k = 0; k < host::STRING_SOURCE_SLOTS; ++k)
                EXPECT_EQ(s->source[k].id, TREE[i].source[k]) << "slot " << k;
            EXPECT_TRUE(all_zero(s->host_words, sizeof s->host_words));
            EXPECT_EQ(s->zero188 | s->zero200 | s->zero204, 0);
            EXPECT_TRUE(all_zero(s->zero220, sizeof s->zero220));
            EXPECT_TRUE(all_zero(s->zero296, sizeof s->zero296));
            EXPECT_TRUE(all_zero(s->font + strlen(s->font), sizeof s->font - strlen(s->font)));
        }
    }
}

TEST(EngineDisplay, NeedlesCarryTheirDialScales) {
    struct Point { int x, y; double value; };
    struct Scale { size_t element; Point points[3]; };
    // Engine 2's dials are engine 1's moved 80 pixels right.
    const Scale SCALES[] = {
        // element   value-0 point      middle point          top point
        {3, {{27, 52, 0}, {33, 15, 8192}, {80, 31, 17365}}},      // N1 needle 1
        {4, {{107, 52, 0}, {113, 15, 8192}, {160, 31, 17365}}},   // N1 needle 2
        {5, {{29, 101, 0}, {36, 66, 10000}, {72, 71, 20000}}},    // EGT needle 1
        {6, {{109, 101, 0}, {116, 66, 10000}, {152, 71, 20000}}}, // EGT needle 2
    };
    for (const ModuleBuild& build : BUILDS) {
        SCOPED_TRACE(build.gauge_name);
        const LoadedModule& m = module(build);
        for (const Scale& sc : SCALES) {
            SCOPED_TRACE(TREE[sc.element].name);
            auto* n = reinterpret_cast<const host::NeedleElement*>(m.elements[sc.element]);
            ASSERT_EQ(n->scale_count, 3);
            EXPECT_EQ(n->needle_parameter, 6);
            EXPECT_NE(val(n->callback), nullptr);
            EXPECT_TRUE(all_zero(n->host_words, sizeof n->host_words));
            EXPECT_TRUE(all_zero(n->host_words2, sizeof n->host_words2));
            for (int p = 0; p < 3; ++p) {
                EXPECT_EQ(n->scale[p].x, sc.points[p].x) << "point " << p;
                EXPECT_EQ(n->scale[p].y, sc.points[p].y) << "point " << p;
                EXPECT_EQ(n->scale[p].value, sc.points[p].value) << "point " << p;
                EXPECT_TRUE(all_zero(n->scale[p].host_words, sizeof n->scale[p].host_words));
            }
        }
        // Each needle has a table of its own.
        EXPECT_NE(val(reinterpret_cast<const host::NeedleElement*>(m.elements[3])->scale),
                  val(reinterpret_cast<const host::NeedleElement*>(m.elements[4])->scale));
    }
}

TEST(EngineDisplay, IconsAndTheParkingBrakeMemoWithoutCallback) {
    for (const ModuleBuild& build : BUILDS) {
        SCOPED_TRACE(build.gauge_name);
        const LoadedModule& m = module(build);
        auto* park = reinterpret_cast<const host::IconElement*>(m.elements[13]);
        auto* flaps = reinterpret_cast<const host::IconElement*>(m.elements[14]);
        // The host picks the memo picture (0 blank, 1 PARK BRK) from the
        // parking-brake variable itself: there must be no callback.
        EXPECT_EQ(val(park->callback), nullptr);
        EXPECT_EQ(park->picture_count, 2);
        EXPECT_NE(val(flaps->callback), nullptr);
        EXPECT_EQ(flaps->picture_count, 4);
        for (auto* icon : {park, flaps}) {
            EXPECT_TRUE(all_zero(icon->host_words, sizeof icon->host_words));
            EXPECT_TRUE(all_zero(icon->zero116, sizeof icon->zero116));
        }
    }
}

// ---------------------------------------------------------------------------
// Routines.

TEST(EngineDisplay, EachRoutineMakesItsOneServiceCall) {
    constexpr intptr_t INSTALL_PARAMETER = 0x1234, GENERATE_PARAMETER = 77;
    using Run = void (*)(const host::GaugeHeader*);
    struct Case { const char* routine; Run run; int slot; intptr_t parameter; };
    const Case CASES[] = {
        // routine     call                                                     slot                            parameter
        {"query",      [](const host::GaugeHeader* g) { g->query(); },                        host::SLOT_QUERY_ELEMENTS,      0},
        {"install",    [](const host::GaugeHeader* g) { g->install(INSTALL_PARAMETER); },    host::SLOT_INSTALL_ELEMENTS,    INSTALL_PARAMETER},
        {"initialize", [](const host::GaugeHeader* g) { g->initialize(); },                   host::SLOT_INITIALIZE_ELEMENTS, 0},
        {"update",     [](const host::GaugeHeader* g) { g->update(); },                       host::SLOT_UPDATE_ELEMENTS,     0},
        {"generate",   [](const host::GaugeHeader* g) { g->generate(GENERATE_PARAMETER); },  host::SLOT_GENERATE_ELEMENTS,   GENERATE_PARAMETER},
        {"draw",       [](const host::GaugeHeader* g) { g->draw(); },                         host::SLOT_DRAW_ELEMENTS,       0},
        {"kill",       [](const host::GaugeHeader* g) { g->kill(); },                         host::SLOT_KILL_ELEMENTS,       0},
    };
    for (const ModuleBuild& build : BUILDS) {
        SCOPED_TRACE(build.gauge_name);
        const LoadedModule& m = module(build);
        for (const Case& c : CASES) {
            SCOPED_TRACE(c.routine);
            recorded_calls.clear();
            c.run(m.gauge);
            ASSERT_EQ(recorded_calls.size(), 1u);
            EXPECT_EQ(recorded_calls[0].slot, c.slot);
            EXPECT_EQ(recorded_calls[0].root, m.root);
            EXPECT_EQ(recorded_calls[0].parameter, c.parameter);
        }
    }
}

// ---------------------------------------------------------------------------
// Readouts. Each case runs on every element of its callback in both builds;
// the text must fit the element: nothing written past max chars + 1.

struct ReadoutCase {
    double values[3];  // source slots 0..2
    const char* text;
    double returned;
};

// Runs a readout case on one string element and checks text, key and guard.
void check_readout(host::ElementHeader* e, const ReadoutCase& c, const char* text,
                   double returned) {
    auto* s = reinterpret_cast<host::StringElement*>(e);
    size_t size = static_cast<size_t>(s->max_chars) + 2 + TEXT_GUARD_BYTES;
    memset(s->text, GUARD_BYTE, size);
    for (int k = 0; k < host::STRING_SOURCE_SLOTS; ++k) s->source[k].value = c.values[k];
    double key = s->callback(s);
    SCOPED_TRACE(testing::Message() << "value " << c.values[0]);
    EXPECT_STREQ(s->text, text);
    EXPECT_NEAR(key, returned, VALUE_TOLERANCE);
    for (size_t b = static_cast<size_t>(s->max_chars) + 1; b < size; ++b)
        ASSERT_EQ(s->text[b], GUARD_BYTE) << "written past the text at byte " << b;
}

void run_readout_cases(Callback cb, const std::vector<ReadoutCase>& cases) {
    for (const ModuleBuild& build : BUILDS) {
        SCOPED_TRACE(build.gauge_name);
        auto elements = elements_with(module(build), cb);
        ASSERT_FALSE(elements.empty());
        for (host::ElementHeader* e : elements)
            for (const ReadoutCase& c : cases) check_readout(e, c, c.text, c.returned);
    }
}

TEST(EngineDisplay, N1AndN2ReadoutsShowTruncatedPercent) {
    const std::vector<ReadoutCase> CASES = {
        // variable     text   returned percent
        {{12000}, "073", 73.2421875},
        {{20000}, "122", 122.0703125},  // readouts are not limited
        {{16384}, "100", 100.0},
        {{0}, "000", 0.0},
        // "-001" does not fit three characters: cut, never past the buffer
        {{-300}, "-00", -1.8310546875},
    };
    run_readout_cases(N1_READOUT, CASES);
    run_readout_cases(N2_READOUT, CASES);
}

TEST(EngineDisplay, EgtReadoutStopsAt999) {
    run_readout_cases(EGT_READOUT, {
        // variable     text   returned degrees Celsius
        {{10000}, "524", 524.9343832020998},
        {{19030}, "998", 998.9501312335958},  // truncated, not rounded
        {{20000}, "999", 999.0},
        {{-100}, "-00", -5.2493438320209975},
    });
}

TEST(EngineDisplay, FuelFlowReadoutUsesTheBuildsDivisor) {
    struct Case { double value; const char* pelorin; double pelorin_q; const char* pelorin2; double pelorin2_q; };
    const Case CASES[] = {
        // variable   Pelorin (/30)               Pelorin2 (/60)
        {1000, "015", 15.119900813450663, "007", 7.559950406725331},
        {0, "000", 0.0, "000", 0.0},
        {2000000, "999", 999.0, "999", 999.0},
    };
    for (const ModuleBuild& build : BUILDS) {
        SCOPED_TRACE(build.gauge_name);
        bool pelorin2 = build.fuel_flow_divisor == 60;
        for (host::ElementHeader* e : elements_with(module(build), FUEL_FLOW_READOUT))
            for (const Case& c : CASES)
                check_readout(e, {{c.value}, nullptr, 0}, pelorin2 ? c.pelorin2 : c.pelorin,
                              pelorin2 ? c.pelorin2_q : c.pelorin_q);
    }
}

TEST(EngineDisplay, ClReadoutShowsOneDecimalUpTo110) {
    run_readout_cases(CL_READOUT, {
        // engine 1 N1   text      returned
        {{16384}, "105.0", 105.02564102564102},
        {{17160}, "110.0", 110.0},
        {{20000}, "110.0", 110.0},
        {{0}, "  0.0", 0.0},
        {{-300}, " -1.9", -1.9230769230769231},
    });
}

TEST(EngineDisplay, FobReadoutSumsItsThreeTanks) {
    run_readout_cases(FOB_READOUT, {
        // tank 1, 2, 3           text     returned kilograms
        {{40, 30, 30}, "  299", 299.44207565998363},
        {{0, 0, 100}, "  299", 299.44207565998363},  // every slot counts
        {{0, 0, 0}, "    0", 0.0},
        // seven digits do not fit five columns: cut, never past the buffer
        {{1e6, 0, 0}, "29944", 2994420.7565998365},
    });
}

// ---------------------------------------------------------------------------
// Needles and the flap picture: value callbacks read the double at byte 12 of
// the slot they are handed.

struct ValueCase {
    double value;
    double returned;
};

void run_value_cases(Callback cb, const std::vector<ValueCase>& cases) {
    for (const ModuleBuild& build : BUILDS) {
        SCOPED_TRACE(build.gauge_name);
        auto elements = elements_with(module(build), cb);
        ASSERT_FALSE(elements.empty());
        for (host::ElementHeader* e : elements) {
            // Needles and icons both keep their slot at byte 60 and their
            // callback right after it.
            host::SourceVarSlot* slot;
            host::ValueCallbackFn callback;
            if (e->type == host::ELEMENT_NEEDLE) {
                auto* n = reinterpret_cast<host::NeedleElement*>(e);
                slot = &n->source;
                callback = n->callback;
            } else {
                auto* i = reinterpret_cast<host::IconElement*>(e);
                slot = &i->source;
                callback = i->callback;
            }
            for (const ValueCase& c : cases) {
                double stored = c.value;
                memcpy(reinterpret_cast<char*>(slot) + 12, &stored, sizeof stored);
                EXPECT_EQ(callback(slot), c.returned) << "value " << c.value;
            }
        }
    }
}

TEST(EngineDisplay, N1NeedleIsHeldWithinItsScale) {
    run_value_cases(N1_NEEDLE, {
        // variable  needle value
        {12000, 12000},  // between the middle and the top point
        {20000, 17365},
        {17365, 17365},
        {-300, 0},
        {NAN, 0},
    });
}

TEST(EngineDisplay, EgtNeedleIsHeldWithinItsScale) {
    run_value_cases(EGT_NEEDLE, {
        {10000, 10000},
        {25000, 20000},
        {-5, 0},
    });
}

TEST(EngineDisplay, FlapPictureFollowsTheHandle) {
    run_value_cases(FLAP_PICTURE, {
        // handle   picture (0 UP, 1 "2", 2 "3", 3 FULL)
        {0, 0},
        {1, 1},
        {10000, 1},
        {10000.5, 1},
        {10001, 2},
        {16382, 2},
        {16382.5, 2},
        {16383, 3},
        {16384, 0},
        {-1, 0},
    });
}

}  // namespace
