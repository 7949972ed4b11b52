// The host interface: everything a gauge module and the panel host that loads
// it agree on.
//
// A gauge module exports exactly two records, `Linkage` and `ImportTable`.
// The host reads `Linkage` to find the gauge header, writes the address of its
// panel service table into `ImportTable`, and from then on the two sides talk
// only through the records declared here:
//
//   gauge -> host   services, called by slot number through the service table
//   host  -> gauge  the seven gauge routines, element callbacks, mouse handlers
//
// The records are the panel system's binary layouts. On a 32-bit build every
// size and field offset is the documented one and is checked at compile time
// below; on a 64-bit build the same declarations carry native pointers, so the
// sizes grow but the field order stays the same.
//
// Everything here is plain data and inline helpers: no allocation, no
// exceptions, standard library only, so both gauges and the host can use it.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Calling convention of every function that crosses the host boundary.
// The simulator's 32-bit Windows panel system calls with stdcall; on Linux the
// default C convention is used.
#if defined(_WIN32) && !defined(_WIN64)
#define HOSTCALL __stdcall
#else
#define HOSTCALL
#endif

// Exported symbols of a gauge module: C linkage and visible; every other symbol
// of a module stays hidden.
#if defined(_WIN32)
#define GAUGE_EXPORT extern "C" __declspec(dllexport)
#else
#define GAUGE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace host {

// ---------------------------------------------------------------------------
// Identifiers and constants of the interface.

constexpr int32_t LINKAGE_MODULE_ID = 0x13;      // Linkage.module_id
constexpr int32_t IMPORT_PANELS_ID = 0x0F;       // ImportTable[0].id
constexpr int32_t GAUGE_HEADER_VERSION = 610;    // GaugeHeader.version

constexpr uint32_t ELEMENT_HIDDEN = 0x40000000u; // flags bit 30: element not drawn

enum ElementType : int32_t {
    ELEMENT_STATIC_IMAGE = 0,
    ELEMENT_NEEDLE = 1,
    ELEMENT_STRING = 2,
    ELEMENT_ICON = 4,
};

enum MouseAreaType : int32_t {
    MOUSE_LIST_OPEN = 1,
    MOUSE_AREA = 2,
    MOUSE_LIST_CLOSE = 3,
};

constexpr int32_t MOUSE_CURSOR_HAND = 5;          // cursor of a clickable area
constexpr int32_t MOUSE_EVENT_LEFT_CLICK = 0x20000000; // event mask of an area

constexpr int STRING_SOURCE_SLOTS = 3;   // source-variable slots of a string element
constexpr int FONT_NAME_BYTES = 32;

// ---------------------------------------------------------------------------
// Service slots: entries of the panel service table, 0-based.

enum ServiceSlot : int {
    SLOT_QUERY_ELEMENTS = 24,     // (root)
    SLOT_INSTALL_ELEMENTS = 25,   // (root, install parameter)
    SLOT_INITIALIZE_ELEMENTS = 26,// (root)
    SLOT_UPDATE_ELEMENTS = 27,    // (root)
    SLOT_GENERATE_ELEMENTS = 28,  // (root, generate parameter)
    SLOT_DRAW_ELEMENTS = 29,      // (root)
    SLOT_KILL_ELEMENTS = 31,      // (root)
    SLOT_REGISTER_MOUSE = 32,     // (mouse list, gauge header, image pointer + 4)
    SLOT_ACTIVATE_MOUSE = 33,     // (mouse list, gauge header)
    SLOT_REMOVE_MOUSE = 34,       // (mouse list, gauge header)
    SLOT_SEND_KEY_EVENT = 36,     // (event id, signed value)
    SLOT_REGISTER_VARIABLE = 38,  // (variable record)
    SLOT_READ_VARIABLE = 40,      // (variable record): value stored at byte 12
};

constexpr int SERVICE_TABLE_SLOTS = 48;  // room for every slot the host fills

// ---------------------------------------------------------------------------
// Callback forms.

struct ElementHeader;
struct StringElement;
struct MouseArea;
struct GaugeHeader;
struct SimVarRecord;

using ModuleHookFn = void(HOSTCALL*)();
using GaugeRoutineFn = void(HOSTCALL*)();               // query, initialize, update, draw, kill
using GaugeParamRoutineFn = void(HOSTCALL*)(intptr_t);  // install, generate
using StringCallbackFn = double(HOSTCALL*)(StringElement*);
using ValueCallbackFn = double(HOSTCALL*)(void* slot);  // icons and needles
using MouseHandlerFn = int(HOSTCALL*)(int, int);

// Service forms. Services return nothing.
using ElementServiceFn = void(HOSTCALL*)(ElementHeader* root);
using ElementParamServiceFn = void(HOSTCALL*)(ElementHeader* root, intptr_t parameter);
using MouseRegisterServiceFn = void(HOSTCALL*)(MouseArea* list, GaugeHeader* gauge, void* image_plus_4);
using MouseListServiceFn = void(HOSTCALL*)(MouseArea* list, GaugeHeader* gauge);
using KeyEventServiceFn = void(HOSTCALL*)(uint32_t event_id, int32_t value);
using VariableServiceFn = void(HOSTCALL*)(SimVarRecord* record);

// ---------------------------------------------------------------------------
// Records. Packed to 4 bytes: the panel system's doubles sit at offsets that
// are multiples of 4 only (byte 12 of a variable record and of a slot).
#pragma pack(push, 4)

// Source-variable slot of an element (28 bytes): the variable id the element
// shows; the host keeps the variable's current value at byte 12.
struct SourceVarSlot {
    int32_t id;              // host variable number, 0 = none
    int32_t host_word1;      // host-owned
    int32_t host_word2;      // host-owned
    double value;            // current value, written by the host (byte 12)
    int32_t host_word5;      // host-owned
    int32_t host_word6;      // host-owned
};

// Simulator-variable record (32 bytes), one per variable a gauge reads through
// slots 38 and 40.
struct SimVarRecord {
    int32_t id;              // host variable number
    int32_t host_word1;      // host-owned
    int32_t host_word2;      // host-owned
    double value;            // current value after a read (byte 12)
    int32_t host_words[3];   // host-owned
};

struct FailureEntry {
    int32_t key;             // failure key, 0 ends the list
    int32_t action;
};

// Head of every element record (60 bytes on 32-bit).
struct ElementHeader {
    int32_t type;                 // ElementType
    int32_t resource_id;          // bitmap resource, -1 for strings
    int32_t x, y;                 // gauge pixels from the background's top-left corner
    int32_t previous_x, previous_y; // host-owned
    int32_t offset_x, offset_y;
    GaugeHeader* gauge;
    ElementHeader* previous;
    ElementHeader** children;     // element pointers ending with 0, or 0
    const FailureEntry* failures; // failure list or 0
    uint32_t flags;               // ELEMENT_HIDDEN and host-defined bits
    int32_t reserved[2];
};

// Static image (80 bytes): a bitmap drawn at the element's position.
struct StaticImageElement {
    ElementHeader header;
    void* image;                  // host image record, filled at install
    int32_t host_words[4];        // host-owned
};

// String element (312 bytes): a text line written by its callback.
struct StringElement {
    ElementHeader header;
    SourceVarSlot source[STRING_SOURCE_SLOTS]; // 60: source variables (id 0 = none)
    int32_t host_words[9];        // 144-179: host-owned
    StringCallbackFn callback;    // 180
    char* text;                   // 184: text buffer, allocated by the host at install
    int32_t zero188;              // 188
    int32_t width, height;        // 192, 196: box in pixels
    int32_t zero200, zero204;     // 200, 204
    uint32_t foreground;          // 208: 0x00BBGGRR, set by the callback
    uint32_t background;          // 212
    uint32_t highlight;           // 216
    int32_t zero220[7];           // 220-247
    char font[FONT_NAME_BYTES];   // 248: font face name
    int32_t font_weight;          // 280
    int32_t charset;              // 284
    uint32_t format;              // 288: text format flags (0x25 centred, single line)
    int32_t max_chars;            // 292
    int32_t zero296[4];           // 296-311
};

// Icon (136 bytes): one of several pictures, resource id + 3 * index.
struct IconElement {
    ElementHeader header;
    SourceVarSlot source;         // 60
    ValueCallbackFn callback;     // 88: receives &source, returns the picture index
    int32_t host_words[5];        // 92-111: host-owned
    int32_t picture_count;        // 112
    int32_t zero116[5];           // 116-135
};

// One point of a needle's scale (24 bytes): at `value` the needle points at (x, y).
struct NeedleScalePoint {
    int32_t x, y;                 // gauge pixels on the dial face
    double value;                 // 8: callback result for this point
    int32_t host_words[2];        // 16: host-owned
};

// Needle (224 bytes): a bitmap turned about the element position.
struct NeedleElement {
    ElementHeader header;
    SourceVarSlot source;         // 60
    ValueCallbackFn callback;     // 88: receives &source, returns the needle value
    int32_t host_words[5];        // 92-111: host-owned
    const NeedleScalePoint* scale;// 112
    int32_t scale_count;          // 116
    int32_t needle_parameter;     // 120
    int32_t host_words2[25];      // 124-223: host-owned
};

// Mouse area (44 bytes); a list opens with MOUSE_LIST_OPEN and closes with
// MOUSE_LIST_CLOSE.
struct MouseArea {
    int32_t type;                 // MouseAreaType
    int32_t x, y, width, height;  // gauge pixels
    int32_t cursor;               // MOUSE_CURSOR_HAND, -1 on the list ends
    int32_t help_id;
    int32_t event_mask;           // MOUSE_EVENT_LEFT_CLICK for areas
    int32_t event_id;
    MouseHandlerFn handler;       // 0 on the list ends
    int32_t zero40;
};

// Gauge header (88 bytes).
struct GaugeHeader {
    int32_t version;              // GAUGE_HEADER_VERSION
    const char* name;             // gauge name registered with the host
    ElementHeader** elements;     // {root, 0}
    GaugeRoutineFn query;
    GaugeParamRoutineFn install;
    GaugeRoutineFn initialize;
    GaugeRoutineFn update;
    GaugeParamRoutineFn generate;
    GaugeRoutineFn draw;
    GaugeRoutineFn kill;
    int32_t zero40;
    int32_t size_value;           // 44
    int32_t zero48[10];           // 48-87
};

// Exported `Linkage`.
struct ModuleLinkage {
    int32_t module_id;            // LINKAGE_MODULE_ID
    ModuleHookFn module_init;
    ModuleHookFn module_deinit;
    int32_t zero12, zero16, zero20;
    GaugeHeader* gauge;
    int32_t zero28;
};

// Exported `ImportTable`: {IMPORT_PANELS_ID, service table}, {0, 0}.
struct ImportEntry {
    int32_t id;
    void* table;                  // written by the host
};

#pragma pack(pop)

// The panel service table the host hands a module: function pointers by slot,
// each of the form its slot names above (stored untyped, called through the
// helpers below).
struct ServiceTable {
    void (*slot[SERVICE_TABLE_SLOTS])();
};

// ---------------------------------------------------------------------------
// Typed calls into a service table.

template <typename Fn>
inline Fn service(const ServiceTable* table, int slot) {
    return reinterpret_cast<Fn>(table->slot[slot]);
}

inline void call_element_service(const ServiceTable* t, int slot, ElementHeader* root) {
    service<ElementServiceFn>(t, slot)(root);
}
inline void call_element_param_service(const ServiceTable* t, int slot, ElementHeader* root,
                                       intptr_t parameter) {
    service<ElementParamServiceFn>(t, slot)(root, parameter);
}
inline void call_register_mouse(const ServiceTable* t, MouseArea* list, GaugeHeader* gauge,
                                void* image_plus_4) {
    service<MouseRegisterServiceFn>(t, SLOT_REGISTER_MOUSE)(list, gauge, image_plus_4);
}
inline void call_mouse_list_service(const ServiceTable* t, int slot, MouseArea* list,
                                    GaugeHeader* gauge) {
    service<MouseListServiceFn>(t, slot)(list, gauge);
}
inline void call_send_key_event(const ServiceTable* t, uint32_t event_id, int32_t value) {
    service<KeyEventServiceFn>(t, SLOT_SEND_KEY_EVENT)(event_id, value);
}
inline void call_register_variable(const ServiceTable* t, SimVarRecord* record) {
    service<VariableServiceFn>(t, SLOT_REGISTER_VARIABLE)(record);
}
inline void call_read_variable(const ServiceTable* t, SimVarRecord* record) {
    service<VariableServiceFn>(t, SLOT_READ_VARIABLE)(record);
}

// The service table of a module, once the host has written it into the
// module's ImportTable.
inline const ServiceTable* services_of(const ImportEntry* import_table) {
    return static_cast<const ServiceTable*>(import_table[0].table);
}

// ---------------------------------------------------------------------------
// The documented 32-bit layouts.
#if INTPTR_MAX == INT32_MAX
#define HOST_CHECK_OFFSET(type, field, off) \
    static_assert(offsetof(type, field) == (off), #type "." #field " must sit at byte " #off)

static_assert(sizeof(SourceVarSlot) == 28);
HOST_CHECK_OFFSET(SourceVarSlot, value, 12);
static_assert(sizeof(SimVarRecord) == 32);
HOST_CHECK_OFFSET(SimVarRecord, value, 12);
static_assert(sizeof(FailureEntry) == 8);

static_assert(sizeof(ElementHeader) == 60);
HOST_CHECK_OFFSET(ElementHeader, resource_id, 4);
HOST_CHECK_OFFSET(ElementHeader, x, 8);
HOST_CHECK_OFFSET(ElementHeader, y, 12);
HOST_CHECK_OFFSET(ElementHeader, previous_x, 16);
HOST_CHECK_OFFSET(ElementHeader, offset_x, 24);
HOST_CHECK_OFFSET(ElementHeader, gauge, 32);
HOST_CHECK_OFFSET(ElementHeader, previous, 36);
HOST_CHECK_OFFSET(ElementHeader, children, 40);
HOST_CHECK_OFFSET(ElementHeader, failures, 44);
HOST_CHECK_OFFSET(ElementHeader, flags, 48);
HOST_CHECK_OFFSET(ElementHeader, reserved, 52);

static_assert(sizeof(StaticImageElement) == 80);
HOST_CHECK_OFFSET(StaticImageElement, image, 60);

static_assert(sizeof(StringElement) == 312);
HOST_CHECK_OFFSET(StringElement, source, 60);
HOST_CHECK_OFFSET(StringElement, host_words, 144);
HOST_CHECK_OFFSET(StringElement, callback, 180);
HOST_CHECK_OFFSET(StringElement, text, 184);
HOST_CHECK_OFFSET(StringElement, zero188, 188);
HOST_CHECK_OFFSET(StringElement, width, 192);
HOST_CHECK_OFFSET(StringElement, height, 196);
HOST_CHECK_OFFSET(StringElement, foreground, 208);
HOST_CHECK_OFFSET(StringElement, background, 212);
HOST_CHECK_OFFSET(StringElement, highlight, 216);
HOST_CHECK_OFFSET(StringElement, zero220, 220);
HOST_CHECK_OFFSET(StringElement, font, 248);
HOST_CHECK_OFFSET(StringElement, font_weight, 280);
HOST_CHECK_OFFSET(StringElement, charset, 284);
HOST_CHECK_OFFSET(StringElement, format, 288);
HOST_CHECK_OFFSET(StringElement, max_chars, 292);
HOST_CHECK_OFFSET(StringElement, zero296, 296);

static_assert(sizeof(IconElement) == 136);
HOST_CHECK_OFFSET(IconElement, source, 60);
HOST_CHECK_OFFSET(IconElement, callback, 88);
HOST_CHECK_OFFSET(IconElement, host_words, 92);
HOST_CHECK_OFFSET(IconElement, picture_count, 112);
HOST_CHECK_OFFSET(IconElement, zero116, 116);

static_assert(sizeof(NeedleScalePoint) == 24);
HOST_CHECK_OFFSET(NeedleScalePoint, value, 8);
HOST_CHECK_OFFSET(NeedleScalePoint, host_words, 16);

static_assert(sizeof(NeedleElement) == 224);
HOST_CHECK_OFFSET(NeedleElement, source, 60);
HOST_CHECK_OFFSET(NeedleElement, callback, 88);
HOST_CHECK_OFFSET(NeedleElement, scale, 112);
HOST_CHECK_OFFSET(NeedleElement, scale_count, 116);
HOST_CHECK_OFFSET(NeedleElement, needle_parameter, 120);
HOST_CHECK_OFFSET(NeedleElement, host_words2, 124);

static_assert(sizeof(MouseArea) == 44);
HOST_CHECK_OFFSET(MouseArea, cursor, 20);
HOST_CHECK_OFFSET(MouseArea, help_id, 24);
HOST_CHECK_OFFSET(MouseArea, event_mask, 28);
HOST_CHECK_OFFSET(MouseArea, event_id, 32);
HOST_CHECK_OFFSET(MouseArea, handler, 36);

static_assert(sizeof(GaugeHeader) == 88);
HOST_CHECK_OFFSET(GaugeHeader, name, 4);
HOST_CHECK_OFFSET(GaugeHeader, elements, 8);
HOST_CHECK_OFFSET(GaugeHeader, query, 12);
HOST_CHECK_OFFSET(GaugeHeader, kill, 36);
HOST_CHECK_OFFSET(GaugeHeader, zero40, 40);
HOST_CHECK_OFFSET(GaugeHeader, size_value, 44);

static_assert(sizeof(ModuleLinkage) == 32);
HOST_CHECK_OFFSET(ModuleLinkage, gauge, 24);
static_assert(sizeof(ImportEntry) == 8);

#undef HOST_CHECK_OFFSET
#endif

} // namespace host
