// Module loading, the panel service table, frames, mouse dispatch and element
// views of the panel host. See panel_host.h for the layers.
#include "panelhost/core/panel_host.h"
#include "panelhost/core/module_loader.h"
#include "panelhost/core/profiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>

namespace panelhost {

namespace fs = std::filesystem;
using namespace host;

// Host-side state of one installed element. Text buffers are owned here and
// handed to the gauge through the element's text pointer; they live from the
// install service to the release service (or the unload).
struct ElementState {
    ElementHeader* record = nullptr;
    int parent = -1;
    int depth = 0;
    ElementKind kind = ElementKind::Unknown;

    std::unique_ptr<char[]> buffer;   // string text buffer, zeroed at install
    size_t buffer_size = 0;
    bool has_key = false;
    double last_key = 0;
    std::string shown;                // text as of the last redraw
    uint32_t shown_foreground = 0, shown_background = 0, shown_highlight = 0;
    uint64_t redraws = 0;
    uint64_t callback_calls = 0;

    int picture = 0;                  // icons
    double needle_value = 0;          // needles
    HostImage* image = nullptr;       // static image, needle bitmap, icon's current picture

    // Position and hidden bit as last seen after a frame (the gauge moves
    // and hides its elements by writing its own records).
    int32_t seen_x = 0, seen_y = 0;
    bool seen_hidden = false;
};

// One registered mouse-area list. Areas are the type-2 entries between the
// opening and the closing entry, offset by the opening entry's position.
struct MouseList {
    MouseArea* list = nullptr;
    GaugeHeader* gauge = nullptr;
    void* image_plus_4 = nullptr;     // kept as given, never dereferenced
    int origin_x = 0, origin_y = 0;
    std::vector<MouseArea*> areas;
    bool active = false;
};

namespace {

// The gauge the host is calling into right now; services act on it. Set by a
// CallScope around every call into a module (routines, callbacks, handlers);
// nested calls (a service called from a handler) keep it.
Gauge* g_current = nullptr;

// Module handles in use by any host of this process. The system's loader hands
// out the same mapping for a file already open, and its records hold one gauge's state:
// a second gauge on it would corrupt the first.
std::set<void*> g_handles_in_use;

class CallScope {
public:
    explicit CallScope(Gauge* gauge) : saved_(g_current) { g_current = gauge; }
    ~CallScope() { g_current = saved_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Gauge* saved_;
};

std::string hex(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

using platform::object_of;
using platform::symbol_size;

// Double -> int as a cast would truncate, without undefined behaviour for
// values a broken callback might return.
int to_int(double v) {
    if (!std::isfinite(v)) return 0;
    if (v > 1e9) return 1000000000;
    if (v < -1e9) return -1000000000;
    return static_cast<int>(v);
}

constexpr int MAX_PICTURES = 64;
constexpr int MAX_TEXT_CHARS = 4096;
constexpr size_t MAX_GAUGE_NAME = 256;

} // namespace

// The service implementations: plain functions reached through the table.
struct ServiceAccess {
    static Gauge* current(int slot) {
        if (!g_current) return nullptr;
        ++g_current->slot_calls_[slot];
        return g_current;
    }

    static void HOSTCALL query(ElementHeader*) { current(SLOT_QUERY_ELEMENTS); }
    static void HOSTCALL install(ElementHeader* root, intptr_t) {
        if (Gauge* g = current(SLOT_INSTALL_ELEMENTS)) g->install_tree(root);
    }
    static void HOSTCALL initialize(ElementHeader*) { current(SLOT_INITIALIZE_ELEMENTS); }
    static void HOSTCALL update(ElementHeader*) { current(SLOT_UPDATE_ELEMENTS); }
    static void HOSTCALL generate(ElementHeader*, intptr_t) { current(SLOT_GENERATE_ELEMENTS); }
    static void HOSTCALL draw(ElementHeader*) {
        if (Gauge* g = current(SLOT_DRAW_ELEMENTS)) g->draw_elements();
    }
    static void HOSTCALL kill(ElementHeader*) {
        if (Gauge* g = current(SLOT_KILL_ELEMENTS)) g->release_tree();
    }

    static void HOSTCALL register_mouse(MouseArea* list, GaugeHeader* gauge, void* image_plus_4) {
        Gauge* g = current(SLOT_REGISTER_MOUSE);
        if (!g || !list || object_of(list) != object_of(g->linkage_)) {
            if (g) ++g->host_.stray_calls_;
            return;
        }
        auto ml = std::make_unique<MouseList>();
        ml->list = list;
        ml->gauge = gauge;
        ml->image_plus_4 = image_plus_4;
        bool closed = false;
        for (int i = 0; i < MAX_MOUSE_ENTRIES; ++i) {
            MouseArea& e = list[i];
            if (e.type == MOUSE_LIST_OPEN && i == 0) {
                ml->origin_x = e.x;
                ml->origin_y = e.y;
            } else if (e.type == MOUSE_AREA) {
                ml->areas.push_back(&e);
            } else if (e.type == MOUSE_LIST_CLOSE) {
                closed = true;
                break;
            }
        }
        if (!closed) {  // a list without its closing entry is not taken
            ++g->host_.stray_calls_;
            return;
        }
        ++g->changes_;
        for (auto& existing : g->mouse_lists_) {
            if (existing->list == list) {
                existing = std::move(ml);
                return;
            }
        }
        g->mouse_lists_.push_back(std::move(ml));
    }
    static void HOSTCALL activate_mouse(MouseArea* list, GaugeHeader*) {
        if (Gauge* g = current(SLOT_ACTIVATE_MOUSE))
            for (auto& ml : g->mouse_lists_)
                if (ml->list == list) ml->active = true;
    }
    static void HOSTCALL remove_mouse(MouseArea* list, GaugeHeader*) {
        if (Gauge* g = current(SLOT_REMOVE_MOUSE))
            if (std::erase_if(g->mouse_lists_, [&](const auto& ml) { return ml->list == list; })) ++g->changes_;
    }

    static void HOSTCALL send_key_event(uint32_t id, int32_t value) {
        Gauge* g = current(SLOT_SEND_KEY_EVENT);
        if (!g) return;
        g->host_.events_.push_back({g->gauge_name_, g->module_name_, id, value, g->host_.frame_count_});
        if (g->host_.key_event_hook_) g->host_.key_event_hook_(g->host_.events_.back());
    }
    static void HOSTCALL register_variable(SimVarRecord* record) {
        Gauge* g = current(SLOT_REGISTER_VARIABLE);
        if (!g || !record) return;
        for (auto& v : g->variables_) {
            if (v.first == record) {
                v.second = record->id;
                return;
            }
        }
        g->variables_.push_back({record, record->id});
    }
    static void HOSTCALL read_variable(SimVarRecord* record) {
        Gauge* g = current(SLOT_READ_VARIABLE);
        if (!g || !record) return;
        record->value = g->host_.variables_.get(record->id);
    }

    template <int SLOT>
    static void HOSTCALL unknown_slot() {
        if (Gauge* g = current(SLOT)) ++g->host_.stray_calls_;
    }

    template <int... SLOTS>
    static void fill_unknown(ServiceTable& t, std::integer_sequence<int, SLOTS...>) {
        ((t.slot[SLOTS] = reinterpret_cast<void (*)()>(&unknown_slot<SLOTS>)), ...);
    }

    static ServiceTable* table() {
        static ServiceTable t = [] {
            ServiceTable s{};
            fill_unknown(s, std::make_integer_sequence<int, SERVICE_TABLE_SLOTS>{});
            auto put = [&](int slot, auto fn) { s.slot[slot] = reinterpret_cast<void (*)()>(fn); };
            put(SLOT_QUERY_ELEMENTS, &query);
            put(SLOT_INSTALL_ELEMENTS, &install);
            put(SLOT_INITIALIZE_ELEMENTS, &initialize);
            put(SLOT_UPDATE_ELEMENTS, &update);
            put(SLOT_GENERATE_ELEMENTS, &generate);
            put(SLOT_DRAW_ELEMENTS, &draw);
            put(SLOT_KILL_ELEMENTS, &kill);
            put(SLOT_REGISTER_MOUSE, &register_mouse);
            put(SLOT_ACTIVATE_MOUSE, &activate_mouse);
            put(SLOT_REMOVE_MOUSE, &remove_mouse);
            put(SLOT_SEND_KEY_EVENT, &send_key_event);
            put(SLOT_REGISTER_VARIABLE, &register_variable);
            put(SLOT_READ_VARIABLE, &read_variable);
            return s;
        }();
        return &t;
    }
};

// ---------------------------------------------------------------------------
// Gauge

Gauge::Gauge(Host& host) : host_(host) {}

void Gauge::stop() {
    if (!linkage_ || killed_) return;
    killed_ = true;
    CallScope scope(this);
    if (header_ && header_->kill) header_->kill();
    if (linkage_->module_deinit) linkage_->module_deinit();
}

Gauge::~Gauge() {
    stop();
    release_tree();
    mouse_lists_.clear();
    if (handle_) {
        g_handles_in_use.erase(handle_);
        platform::close_module(handle_);
    }
}

int32_t Gauge::size_value() const { return header_ ? header_->size_value : 0; }

void Gauge::install_tree(ElementHeader* root) {
    if (installed_ || !root) return;
    installed_ = true;
    std::set<ElementHeader*> seen;
    platform::ObjectId module = object_of(linkage_);

    // Depth first, each element before its children: the tree order by which
    // elements are addressed.
    auto walk = [&](auto&& self, ElementHeader* e, int parent, int depth) -> void {
        if (!tree_error_.empty()) return;
        if (static_cast<int>(elements_.size()) >= MAX_ELEMENTS) {
            tree_error_ = "element tree has more than " + std::to_string(MAX_ELEMENTS) + " elements";
            return;
        }
        if (depth > MAX_TREE_DEPTH) {
            tree_error_ = "element tree deeper than " + std::to_string(MAX_TREE_DEPTH);
            return;
        }
        if (object_of(e) != module) {
            tree_error_ = "element record outside the module";
            return;
        }
        if (!seen.insert(e).second) {
            tree_error_ = "element appears twice in the tree";
            return;
        }
        auto st = std::make_unique<ElementState>();
        st->record = e;
        st->parent = parent;
        st->depth = depth;
        switch (e->type) {
        case ELEMENT_STATIC_IMAGE: {
            st->kind = ElementKind::StaticImage;
            st->image = image_record(e->resource_id);
            reinterpret_cast<StaticImageElement*>(e)->image = st->image;
            break;
        }
        case ELEMENT_STRING: {
            st->kind = ElementKind::String;
            auto* s = reinterpret_cast<StringElement*>(e);
            if (s->max_chars > MAX_TEXT_CHARS) {
                tree_error_ = "string element declares " + std::to_string(s->max_chars) + " characters";
                return;
            }
            size_t want = static_cast<size_t>(std::max(s->max_chars, 0)) + 2;
            st->buffer_size = std::max(want, MIN_TEXT_BUFFER_BYTES);
            st->buffer = std::make_unique<char[]>(st->buffer_size);  // zeroed
            s->text = st->buffer.get();
            break;
        }
        case ELEMENT_ICON: {
            st->kind = ElementKind::Icon;
            auto* icon = reinterpret_cast<IconElement*>(e);
            for (int n = 0; n < std::min(icon->picture_count, MAX_PICTURES); ++n)
                image_record(e->resource_id + 3 * n);
            break;
        }
        case ELEMENT_NEEDLE:
            st->kind = ElementKind::Needle;
            st->image = image_record(e->resource_id);
            break;
        default:
            st->kind = ElementKind::Unknown;
            break;
        }
        int index = static_cast<int>(elements_.size());
        elements_.push_back(std::move(st));
        if (e->children) {
            if (object_of(e->children) != module) {
                tree_error_ = "child list outside the module";
                return;
            }
            for (int i = 0;; ++i) {
                if (i == MAX_CHILDREN) {
                    tree_error_ = "child list without its end marker";
                    return;
                }
                ElementHeader* child = e->children[i];
                if (!child) break;
                self(self, child, index, depth + 1);
            }
        }
    };
    walk(walk, root, -1, 0);
}

void Gauge::release_tree() {
    for (auto& st : elements_) {
        if (st->kind == ElementKind::String)
            reinterpret_cast<StringElement*>(st->record)->text = nullptr;
        else if (st->kind == ElementKind::StaticImage)
            reinterpret_cast<StaticImageElement*>(st->record)->image = nullptr;
    }
    elements_.clear();
}

void Gauge::refresh_sources() {
    const VariableStore& store = host_.variables_;
    auto refresh = [&](SourceVarSlot& slot) {
        if (slot.id != 0) slot.value = store.get(slot.id);
    };
    for (auto& st : elements_) {
        switch (st->kind) {
        case ElementKind::String:
            for (auto& slot : reinterpret_cast<StringElement*>(st->record)->source) refresh(slot);
            break;
        case ElementKind::Icon:
            refresh(reinterpret_cast<IconElement*>(st->record)->source);
            break;
        case ElementKind::Needle:
            refresh(reinterpret_cast<NeedleElement*>(st->record)->source);
            break;
        default:
            break;
        }
    }
}

void Gauge::draw_elements() {
    // A callback may release the tree (a gauge calling the kill service from
    // inside its draw): stop as soon as the element just called is gone.
    for (size_t i = 0; i < elements_.size(); ++i) {
        ElementState* st = elements_[i].get();
        auto gone = [&] { return i >= elements_.size() || elements_[i].get() != st; };
        switch (st->kind) {
        case ElementKind::String: {
            auto* s = reinterpret_cast<StringElement*>(st->record);
            bool redraw = true;
            if (s->callback) {
                ++st->callback_calls;
                double key = s->callback(s);
                if (gone()) return;
                // The line is drawn again only when its key differs from the
                // previous call's (a NaN key never equals anything).
                redraw = !st->has_key || !(key == st->last_key);
                st->has_key = true;
                st->last_key = key;
            }
            if (redraw) {
                std::string_view text(st->buffer.get(), strnlen(st->buffer.get(), st->buffer_size));
                if (text != st->shown || s->foreground != st->shown_foreground ||
                    s->background != st->shown_background || s->highlight != st->shown_highlight)
                    ++changes_;
                st->shown.assign(text);
                st->shown_foreground = s->foreground;
                st->shown_background = s->background;
                st->shown_highlight = s->highlight;
                ++st->redraws;
            }
            break;
        }
        case ElementKind::Icon: {
            auto* icon = reinterpret_cast<IconElement*>(st->record);
            // Without a callback the variable's value itself picks the picture.
            double v = icon->callback ? icon->callback(&icon->source) : icon->source.value;
            if (gone()) return;
            if (icon->callback) ++st->callback_calls;
            if (to_int(v) != st->picture) ++changes_;
            st->picture = to_int(v);
            bool in_range = st->picture >= 0 && st->picture < std::min(icon->picture_count, MAX_PICTURES);
            st->image = in_range ? image_record(icon->header.resource_id + 3 * st->picture) : nullptr;
            break;
        }
        case ElementKind::Needle: {
            auto* needle = reinterpret_cast<NeedleElement*>(st->record);
            if (needle->callback) ++st->callback_calls;
            double v = needle->callback ? needle->callback(&needle->source) : needle->source.value;
            if (gone()) return;
            if (!(v == st->needle_value)) ++changes_;
            st->needle_value = v;
            break;
        }
        default:
            break;
        }
    }
}

void Gauge::note_layout_changes() {
    for (auto& st : elements_) {
        const ElementHeader* e = st->record;
        bool hidden = (e->flags & ELEMENT_HIDDEN) != 0;
        if (e->x != st->seen_x || e->y != st->seen_y || hidden != st->seen_hidden) {
            ++changes_;
            st->seen_x = e->x;
            st->seen_y = e->y;
            st->seen_hidden = hidden;
        }
    }
}

HostImage* Gauge::image_record(int resource_id) {
    auto& slot = images_[resource_id];
    if (!slot) {
        slot = std::make_unique<HostImage>();
        slot->resource_id = resource_id;
        if (bitmap_source_) slot->bitmap = bitmap_source_(resource_id);
    }
    return slot.get();
}

const HostImage* Gauge::image(int resource_id) { return image_record(resource_id); }

void Gauge::set_bitmap_source(BitmapSource source) {
    bitmap_source_ = std::move(source);
    for (auto& [id, img] : images_)
        img->bitmap = bitmap_source_ ? bitmap_source_(id) : std::nullopt;
}

size_t Gauge::element_count() const { return elements_.size(); }

host::ElementHeader* Gauge::element_record(int index) const {
    if (index < 0 || index >= static_cast<int>(elements_.size())) return nullptr;
    return elements_[index]->record;
}

ElementView Gauge::view_of(int index) const {
    const ElementState& st = *elements_[index];
    const ElementHeader* e = st.record;
    ElementView v;
    v.index = index;
    v.parent = st.parent;
    v.depth = st.depth;
    v.kind = st.kind;
    v.type = e->type;
    v.resource_id = e->resource_id;
    v.x = e->x;
    v.y = e->y;
    v.flags = e->flags;
    v.hidden = (e->flags & ELEMENT_HIDDEN) != 0;
    v.image = st.image;
    switch (st.kind) {
    case ElementKind::String: {
        auto* s = reinterpret_cast<const StringElement*>(e);
        v.text = st.shown;
        v.foreground = st.shown_foreground;
        v.background = st.shown_background;
        v.highlight = st.shown_highlight;
        v.font.assign(s->font, strnlen(s->font, FONT_NAME_BYTES));
        v.font_weight = s->font_weight;
        v.charset = s->charset;
        v.format = s->format;
        v.width = s->width;
        v.height = s->height;
        v.max_chars = s->max_chars;
        v.redraws = st.redraws;
        v.callback_calls = st.callback_calls;
        break;
    }
    case ElementKind::Icon: {
        auto* icon = reinterpret_cast<const IconElement*>(e);
        v.picture = st.picture;
        v.picture_count = icon->picture_count;
        v.picture_resource = e->resource_id + 3 * st.picture;
        v.callback_calls = st.callback_calls;
        break;
    }
    case ElementKind::Needle: {
        auto* n = reinterpret_cast<const NeedleElement*>(e);
        v.needle_value = st.needle_value;
        v.needle_parameter = n->needle_parameter;
        v.callback_calls = st.callback_calls;
        if (n->scale && object_of(n->scale) == object_of(linkage_))
            for (int i = 0; i < std::clamp(n->scale_count, 0, 64); ++i)
                v.scale.push_back({n->scale[i].x, n->scale[i].y, n->scale[i].value});
        break;
    }
    default:
        break;
    }
    return v;
}

std::vector<ElementView> Gauge::elements() const {
    std::vector<ElementView> out;
    for (int i = 0; i < static_cast<int>(elements_.size()); ++i) out.push_back(view_of(i));
    return out;
}

ElementView Gauge::element(int index) const {
    if (index < 0 || index >= static_cast<int>(elements_.size()))
        throw HostError(gauge_name_ + ": no element " + std::to_string(index));
    return view_of(index);
}

std::optional<int> Gauge::element_index(const std::string& name) const {
    auto it = element_names_.find(name);
    if (it != element_names_.end()) return it->second;
    if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit) && name.size() < 6)
        return std::stoi(name);
    return std::nullopt;
}

std::string Gauge::element_name(int index) const {
    for (const auto& [name, i] : element_names_)
        if (i == index) return name;
    return {};
}

void Gauge::name_element(int index, const std::string& name) { element_names_[name] = index; }

std::vector<MouseAreaView> Gauge::mouse_areas() const {
    std::vector<MouseAreaView> out;
    size_t count = 0;
    for (const auto& ml : mouse_lists_) count += ml->areas.size();
    out.reserve(count);   // a press looks its key up here: one allocation
    for (const auto& ml : mouse_lists_)
        for (const MouseArea* a : ml->areas)
            out.push_back({static_cast<int>(out.size()), ml->origin_x + a->x, ml->origin_y + a->y,
                           a->width, a->height, a->handler != nullptr});
    return out;
}

std::optional<int> Gauge::area_index(const std::string& key) const {
    for (size_t i = 0; i < key_names_.size(); ++i)
        if (key_names_[i] == key) return static_cast<int>(i);
    if (key.size() > 1 && key[0] == '#' && key.size() < 7 &&
        std::all_of(key.begin() + 1, key.end(), ::isdigit))
        return std::stoi(key.substr(1));
    return std::nullopt;
}

void Gauge::set_key_names(const std::vector<std::string>& names) { key_names_ = names; }

size_t Gauge::mouse_list_count() const { return mouse_lists_.size(); }

bool Gauge::mouse_list_active(size_t list) const {
    return list < mouse_lists_.size() && mouse_lists_[list]->active;
}

ClickResult Gauge::click(int x, int y) {
    ClickResult r;
    if (killed_) return r;
    int index = 0;
    for (const auto& ml : mouse_lists_) {
        for (MouseArea* a : ml->areas) {
            int ax = ml->origin_x + a->x, ay = ml->origin_y + a->y;
            if (x >= ax && x < ax + a->width && y >= ay && y < ay + a->height) {
                r.area = index;
                if (a->handler) {
                    CallScope scope(this);
                    r.result = a->handler(x, y);
                }
                return r;
            }
            ++index;
        }
    }
    return r;
}

ClickResult Gauge::press(int area_index) {
    auto areas = mouse_areas();
    if (area_index < 0 || area_index >= static_cast<int>(areas.size()))
        throw HostError(gauge_name_ + ": no mouse area " + std::to_string(area_index));
    const auto& a = areas[area_index];
    return click(a.x + a.width / 2, a.y + a.height / 2);
}

std::vector<int32_t> Gauge::registered_variables() const {
    std::vector<int32_t> ids;
    for (const auto& v : variables_) ids.push_back(v.second);
    return ids;
}

uint64_t Gauge::slot_calls(int slot) const {
    return slot >= 0 && slot < SERVICE_TABLE_SLOTS ? slot_calls_[slot] : 0;
}

// ---------------------------------------------------------------------------
// Host

Host::Host() = default;

Host::~Host() {
    while (!gauges_.empty()) gauges_.pop_back();
}

void Host::set_bitmap_source_factory(std::function<BitmapSource(const std::string&)> factory) {
    bitmap_factory_ = std::move(factory);
}

Gauge& Host::load(const std::string& file) {
    auto fail = [&](const std::string& fault) { return HostError(file + ": " + fault); };

    std::error_code ec;
    fs::path path = fs::absolute(file, ec);
    if (ec || !fs::is_regular_file(path, ec)) throw fail("no such module file");

    std::string load_error;
    void* handle = platform::open_module(path.string(), load_error);
    if (!handle) throw fail("not a loadable module (" + load_error + ")");
    if (!g_handles_in_use.insert(handle).second) {
        platform::close_module(handle);
        throw fail("module already loaded");
    }

    // From here the gauge object owns the handle; destroying it before the
    // start closes the module without calling anything in it.
    std::unique_ptr<Gauge> g(new Gauge(*this));
    g->handle_ = handle;
    g->path_ = path.string();
    g->module_name_ = path.stem().string();

    platform::ObjectId module = platform::module_object(handle);

    // A symbol found through the handle may still live in another object
    // (a dependency); only the module's own records count.
    auto own_symbol = [&](const char* name) -> void* {
        void* sym = platform::module_symbol(handle, name);
        return sym && object_of(sym) == module ? sym : nullptr;
    };

    auto* linkage = static_cast<ModuleLinkage*>(own_symbol("Linkage"));
    if (!linkage) throw fail("no exported Linkage record");
    auto* imports = static_cast<ImportEntry*>(own_symbol("ImportTable"));
    if (!imports) throw fail("no exported ImportTable record");
    if (size_t n = symbol_size(linkage); n && n < sizeof(ModuleLinkage))
        throw fail("Linkage record is " + std::to_string(n) + " bytes, expected " +
                   std::to_string(sizeof(ModuleLinkage)));
    if (size_t n = symbol_size(imports); n && n < sizeof(ImportEntry))
        throw fail("ImportTable record is " + std::to_string(n) + " bytes");
    if (linkage->module_id != LINKAGE_MODULE_ID)
        throw fail("Linkage module id is " + hex(linkage->module_id) + ", expected " + hex(LINKAGE_MODULE_ID));
    if (imports[0].id != IMPORT_PANELS_ID)
        throw fail("ImportTable id is " + hex(imports[0].id) + ", expected " + hex(IMPORT_PANELS_ID));
    GaugeHeader* header = linkage->gauge;
    if (!header) throw fail("no gauge header in Linkage");
    if (object_of(header) != module) throw fail("gauge header outside the module");
    if (header->version != GAUGE_HEADER_VERSION)
        throw fail("gauge header version " + std::to_string(header->version) + ", expected " +
                   std::to_string(GAUGE_HEADER_VERSION));
    if (!header->elements || object_of(header->elements) != module || !header->elements[0])
        throw fail("gauge header has no root element");
    if (header->name) {
        if (object_of(header->name) != module) throw fail("gauge name outside the module");
        g->gauge_name_.assign(header->name, strnlen(header->name, MAX_GAUGE_NAME));
    }
    if (g->gauge_name_.empty()) g->gauge_name_ = g->module_name_;

    g->linkage_ = linkage;
    g->imports_ = imports;
    g->header_ = header;
    g->root_ = header->elements[0];
    if (bitmap_factory_) g->bitmap_source_ = bitmap_factory_(g->path_);
    GaugeProfile profile = profile_for(g->gauge_name_);
    for (const auto& [name, index] : profile.element_names) g->element_names_[name] = index;
    g->key_names_ = profile.key_names;

    imports[0].table = ServiceAccess::table();
    {
        CallScope scope(g.get());
        if (linkage->module_init) linkage->module_init();
        if (header->query) header->query();
        if (header->install) header->install(0);
        // A gauge that never asked for its elements to be installed still
        // gets its text buffers, so no callback writes through a null pointer;
        // its tree is checked as strictly.
        if (!g->installed_) g->install_tree(g->root_);
        if (!g->tree_error_.empty()) {
            // The tree cannot be trusted: close the module without calling it again.
            std::string fault = g->tree_error_;
            g->release_tree();
            g->killed_ = true;
            throw fail(fault);
        }
        if (header->initialize) header->initialize();
    }
    gauges_.push_back(std::move(g));
    return *gauges_.back();
}

void Host::unload(Gauge& gauge) {
    std::erase_if(gauges_, [&](const auto& g) { return g.get() == &gauge; });
}

std::vector<Gauge*> Host::gauges() const {
    std::vector<Gauge*> out;
    for (const auto& g : gauges_) out.push_back(g.get());
    return out;
}

Gauge* Host::find(const std::string& name) const {
    for (const auto& g : gauges_)
        if (g->gauge_name_ == name || g->module_name_ == name || g->path_ == name) return g.get();
    return nullptr;
}

void Host::frame() {
    ++frame_count_;
    if (before_frame_) before_frame_();
    for (const auto& g : gauges_) {
        if (g->killed_) continue;
        CallScope scope(g.get());
        g->refresh_sources();
        GaugeHeader* h = g->header_;
        if (h->update) h->update();
        if (h->generate) h->generate(0);
        if (h->draw) h->draw();
        g->note_layout_changes();
    }
    if (after_frame_) after_frame_();
}

void Host::frames(int count) {
    for (int i = 0; i < count; ++i) frame();
}

void Host::set_frame_hooks(std::function<void()> before_frame, std::function<void(const KeyEvent&)> key_event) {
    before_frame_ = std::move(before_frame);
    key_event_hook_ = std::move(key_event);
}

void Host::set_frame_watch(std::function<void()> after_frame) { after_frame_ = std::move(after_frame); }

void Host::advance_clock(int seconds) {
    constexpr long DAY = 24L * 3600;
    long now = static_cast<long>(variables_.get(var::CLOCK_HOURS)) * 3600 +
               static_cast<long>(variables_.get(var::CLOCK_MINUTES)) * 60 +
               static_cast<long>(variables_.get(var::CLOCK_SECONDS));
    long t = ((now + seconds) % DAY + DAY) % DAY;
    variables_.set_clock(static_cast<int>(t / 3600), static_cast<int>(t / 60 % 60), static_cast<int>(t % 60));
}

} // namespace panelhost
