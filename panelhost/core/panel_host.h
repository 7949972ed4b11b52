// The panel host: stands in for the simulator's panel system on this machine.
//
// It loads gauge modules (shared objects exporting `Linkage` and
// `ImportTable`), hands them the panel service table, runs their routines in
// the simulator's order (query, install, initialize once; update, generate and
// draw once per frame; kill at the end), keeps the simulator variables they
// read, delivers their mouse clicks and logs the key events they send.
//
// Layers, bottom up:
//   variables.h   the variable store, raw ids plus human units
//   images.h      host image records and the pluggable bitmap source
//   panel_host.h  modules, services, frames, mouse dispatch, element views
//   profiles.h    names of elements and mouse areas of the product gauges
//
// Services are plain function pointers without any context, so the host keeps
// one "current gauge" that it sets before every call into a module; a service
// acts on that gauge. All calls come from one thread, one at a time.
//
// Faults of a module file are reported as HostError with a one-line message
// naming the file and the fault; nothing of a rejected module is ever called.
#pragma once

#include "panelhost/core/images.h"
#include "panelhost/core/variables.h"

#include "host/gauge_host.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace panelhost {

class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Frames per simulated second: the simulator ran its gauges at 18 Hz.
constexpr int FRAMES_PER_SECOND = 18;

// Smallest text buffer the host hands a string element: some lines format one
// character more than they declare, and a buffer of max + 2 bytes for a short
// element would still be too small for a 16-character line plus terminator.
constexpr size_t MIN_TEXT_BUFFER_BYTES = 18;

// Guards against broken element trees and mouse lists (cycles, missing ends).
constexpr int MAX_ELEMENTS = 1024;
constexpr int MAX_TREE_DEPTH = 32;
constexpr int MAX_CHILDREN = 256;
constexpr int MAX_MOUSE_ENTRIES = 1024;

// One key event a gauge sent through the service (slot 36).
struct KeyEvent {
    std::string gauge;       // gauge name of the sender
    std::string module;      // its module's name (file name without extension)
    uint32_t id = 0;
    int32_t value = 0;
    uint64_t frame = 0;      // frame during which it was sent; 0 before the first
};

enum class ElementKind { StaticImage, Needle, String, Icon, Unknown };

struct ScalePointView {
    int x = 0, y = 0;        // gauge pixels on the dial face
    double value = 0;        // needle value pointing there
};

// What one element currently shows, for renderers and checks. Positions are
// gauge pixels from the top-left corner of the root bitmap.
struct ElementView {
    int index = 0;           // tree order: root 0, each element followed by its children
    int parent = -1;         // index of the parent, -1 for the root
    int depth = 0;
    ElementKind kind = ElementKind::Unknown;
    int32_t type = -1;       // raw element type word
    int32_t resource_id = -1;
    int x = 0, y = 0;
    uint32_t flags = 0;
    bool hidden = false;     // own hidden bit only; a parent's bit does not hide children
    const HostImage* image = nullptr; // static image: its bitmap; icon: current picture; needle: its bitmap

    // String elements: text and colours as of the last redraw.
    std::string text;
    uint32_t foreground = 0, background = 0, highlight = 0; // 0x00BBGGRR
    std::string font;
    int font_weight = 0, charset = 0;
    uint32_t format = 0;
    int width = 0, height = 0, max_chars = 0;
    uint64_t redraws = 0;    // callback calls whose key differed from the one before
    uint64_t callback_calls = 0;

    // Icons.
    int picture = 0;         // index returned by the callback or taken from the variable
    int picture_count = 0;
    int picture_resource = -1; // resource id + 3 * picture

    // Needles.
    double needle_value = 0;
    int needle_parameter = 0;
    std::vector<ScalePointView> scale;
};

struct MouseAreaView {
    int index = 0;           // registration order over all lists of the gauge
    int x = 0, y = 0, width = 0, height = 0; // gauge pixels
    bool has_handler = false;
};

struct ClickResult {
    int area = -1;           // area index, -1 when the click hit no area
    std::optional<int> result; // handler result, empty without area or handler
};

class Host;
struct ElementState;
struct MouseList;

// One loaded module with its gauge.
class Gauge {
public:
    ~Gauge();
    Gauge(const Gauge&) = delete;
    Gauge& operator=(const Gauge&) = delete;

    const std::string& path() const { return path_; }
    const std::string& module_name() const { return module_name_; } // file name without extension
    const std::string& gauge_name() const { return gauge_name_; }
    int32_t size_value() const;
    host::GaugeHeader* header() const { return header_; }

    // Element tree as installed (empty before install and after release).
    size_t element_count() const;
    std::vector<ElementView> elements() const;
    ElementView element(int index) const;           // throws HostError on a bad index
    host::ElementHeader* element_record(int index) const;

    // Names from the gauge's profile plus any added later.
    std::optional<int> element_index(const std::string& name_or_index) const;
    std::string element_name(int index) const;
    void name_element(int index, const std::string& name);

    std::vector<MouseAreaView> mouse_areas() const;
    std::optional<int> area_index(const std::string& key_name) const;
    void set_key_names(const std::vector<std::string>& names);
    const std::vector<std::string>& key_names() const { return key_names_; }
    bool mouse_list_active(size_t list) const;
    size_t mouse_list_count() const;

    ClickResult click(int x, int y);
    ClickResult press(int area_index);              // clicks the centre of the area

    // Variable records bound through slot 38, in registration order.
    std::vector<int32_t> registered_variables() const;

    uint64_t slot_calls(int slot) const;

    // Bitmaps: every host image record is refilled from the new source.
    void set_bitmap_source(BitmapSource source);
    const HostImage* image(int resource_id);

    bool installed() const { return installed_; }

    // Counts the changes to what elements() and mouse_areas() show: texts and
    // colours taken at a redraw, icon pictures, needle values, positions,
    // hidden bits, mouse lists. While it stays the same, so do they: a
    // viewer that shows them need not look again (the cockpit publishes only
    // what changed).
    uint64_t changes() const { return changes_; }

    // Runs the gauge's kill and the module's deinit (once); the gauge gets no
    // more frames or clicks. Unloading stops a gauge that still runs.
    void stop();
    bool stopped() const { return killed_; }

private:
    friend class Host;
    friend struct ServiceAccess;
    Gauge(Host& host);

    void install_tree(host::ElementHeader* root);
    void release_tree();
    void refresh_sources();
    void draw_elements();
    void note_layout_changes();
    HostImage* image_record(int resource_id);
    ElementView view_of(int index) const;

    Host& host_;
    void* handle_ = nullptr;
    std::string path_, module_name_, gauge_name_;
    host::ModuleLinkage* linkage_ = nullptr;
    host::ImportEntry* imports_ = nullptr;
    host::GaugeHeader* header_ = nullptr;
    host::ElementHeader* root_ = nullptr;
    bool installed_ = false;
    bool killed_ = false;
    std::string tree_error_;   // first fault found while installing the tree
    std::vector<std::unique_ptr<ElementState>> elements_;
    std::vector<std::unique_ptr<MouseList>> mouse_lists_;
    std::vector<std::pair<host::SimVarRecord*, int32_t>> variables_;
    std::array<uint64_t, host::SERVICE_TABLE_SLOTS> slot_calls_{};
    uint64_t changes_ = 0;
    std::map<int, std::unique_ptr<HostImage>> images_;
    BitmapSource bitmap_source_;
    std::map<std::string, int> element_names_;
    std::vector<std::string> key_names_;
};

class Host {
public:
    Host();
    ~Host();                 // kills and unloads every gauge, last loaded first
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads a module file and runs its start (module init, query, install,
    // initialize). Throws HostError("FILE: fault") for a file that is not a
    // sound module; nothing of it is called then.
    Gauge& load(const std::string& path);
    void unload(Gauge& gauge);

    // Gauges in load order.
    std::vector<Gauge*> gauges() const;
    Gauge* find(const std::string& name) const; // gauge name, module name or file path

    // One frame for every gauge, in load order.
    void frame();
    void frames(int count);
    uint64_t frame_count() const { return frame_count_; }

    // Moves the simulator clock (variables 6, 7, 5) on by whole seconds,
    // wrapping at 24 hours. Runs no frame.
    void advance_clock(int seconds);

    VariableStore& variables() { return variables_; }
    const VariableStore& variables() const { return variables_; }

    const std::vector<KeyEvent>& events() const { return events_; }
    void clear_events() { events_.clear(); }

    // The world around the gauges (the simulated aircraft, panelhost/aircraft)
    // joins the frames here: `before_frame` runs at the start of every frame,
    // before any gauge; `key_event` hears each key event as a gauge sends it,
    // after it is logged. Empty functions for none.
    void set_frame_hooks(std::function<void()> before_frame, std::function<void(const KeyEvent&)> key_event);
    // Something that only looks (a recorder of the flown track) runs after
    // every frame, once every gauge has drawn. Empty for none.
    void set_frame_watch(std::function<void()> after_frame);

    // Each new module gets the source this factory makes for its file (the
    // bitmaps are resources of the module file). Default: no bitmaps.
    void set_bitmap_source_factory(std::function<BitmapSource(const std::string& path)> factory);

    // Service calls on a slot the host does not offer, and mouse lists it
    // refused (outside the module, no closing entry).
    uint64_t stray_service_calls() const { return stray_calls_; }

private:
    friend class Gauge;
    friend struct ServiceAccess;

    VariableStore variables_;
    std::vector<std::unique_ptr<Gauge>> gauges_;
    std::vector<KeyEvent> events_;
    uint64_t frame_count_ = 0;
    uint64_t stray_calls_ = 0;
    std::function<BitmapSource(const std::string&)> bitmap_factory_;
    std::function<void()> before_frame_;
    std::function<void(const KeyEvent&)> key_event_hook_;
    std::function<void()> after_frame_;
};

} // namespace panelhost
