// Builders of the static description records a gauge module declares: its
// elements, its gauge header and its exported `Linkage`. They are constexpr,
// so a module defines each record constinit and it is complete the moment the
// module is loaded (the host reads `Linkage` and follows its pointers before
// any routine of the module has run). Every field a builder does not name is
// zero, as the layouts in gauge_host.h want of host-owned and unused words.
//
// Header only, plain data: usable by the gauges under their conventions.
#pragma once

#include "host/gauge_host.h"

namespace host {

// The head every element record starts with.
constexpr ElementHeader element_header(int32_t type, int32_t resource_id, int32_t x, int32_t y,
                                       GaugeHeader* gauge, const FailureEntry* failures, uint32_t flags,
                                       ElementHeader** children = nullptr) {
    ElementHeader h{};
    h.type = type;
    h.resource_id = resource_id;
    h.x = x;
    h.y = y;
    h.gauge = gauge;
    h.children = children;
    h.failures = failures;
    h.flags = flags;
    return h;
}

constexpr StaticImageElement static_image_element(const ElementHeader& header) {
    StaticImageElement e{};
    e.header = header;
    return e;
}

// How a string element's text is drawn.
struct TextStyle {
    const char* font;          // face name, shorter than FONT_NAME_BYTES
    int32_t font_weight;
    int32_t charset;
    uint32_t format;           // text format flags
};

struct TextColours {
    uint32_t foreground;       // 0x00BBGGRR; the callback may change it
    uint32_t background;
    uint32_t highlight;
};

// The variables of a string element's source slots (0: none).
struct SourceIds {
    int32_t id[STRING_SOURCE_SLOTS];
};

constexpr StringElement string_element(const ElementHeader& header, int32_t width, int32_t height,
                                       int32_t max_chars, StringCallbackFn callback, const TextStyle& style,
                                       const TextColours& colours, const SourceIds& sources = {}) {
    StringElement e{};
    e.header = header;
    for (int i = 0; i < STRING_SOURCE_SLOTS; ++i) e.source[i].id = sources.id[i];
    e.callback = callback;
    e.width = width;
    e.height = height;
    e.foreground = colours.foreground;
    e.background = colours.background;
    e.highlight = colours.highlight;
    for (int i = 0; i < FONT_NAME_BYTES - 1 && style.font[i] != '\0'; ++i) e.font[i] = style.font[i];
    e.font_weight = style.font_weight;
    e.charset = style.charset;
    e.format = style.format;
    e.max_chars = max_chars;
    return e;
}

// An icon shows picture `callback(&source)` of `pictures`, or without a
// callback the picture its variable's value names.
constexpr IconElement icon_element(const ElementHeader& header, int32_t variable, ValueCallbackFn callback,
                                   int32_t pictures) {
    IconElement e{};
    e.header = header;
    e.source.id = variable;
    e.callback = callback;
    e.picture_count = pictures;
    return e;
}

constexpr NeedleElement needle_element(const ElementHeader& header, int32_t variable, ValueCallbackFn callback,
                                       const NeedleScalePoint* scale, int32_t scale_count, int32_t parameter) {
    NeedleElement e{};
    e.header = header;
    e.source.id = variable;
    e.callback = callback;
    e.scale = scale;
    e.scale_count = scale_count;
    e.needle_parameter = parameter;
    return e;
}

// The seven gauge routines.
struct GaugeRoutines {
    GaugeRoutineFn query;
    GaugeParamRoutineFn install;
    GaugeRoutineFn initialize;
    GaugeRoutineFn update;
    GaugeParamRoutineFn generate;
    GaugeRoutineFn draw;
    GaugeRoutineFn kill;
};

constexpr GaugeHeader gauge_header_record(const char* name, ElementHeader** elements, const GaugeRoutines& r,
                                          int32_t size_value) {
    GaugeHeader g{};
    g.version = GAUGE_HEADER_VERSION;
    g.name = name;
    g.elements = elements;
    g.query = r.query;
    g.install = r.install;
    g.initialize = r.initialize;
    g.update = r.update;
    g.generate = r.generate;
    g.draw = r.draw;
    g.kill = r.kill;
    g.size_value = size_value;
    return g;
}

constexpr ModuleLinkage module_linkage(ModuleHookFn init, ModuleHookFn deinit, GaugeHeader* gauge) {
    ModuleLinkage l{};
    l.module_id = LINKAGE_MODULE_ID;
    l.module_init = init;
    l.module_deinit = deinit;
    l.gauge = gauge;
    return l;
}

} // namespace host
