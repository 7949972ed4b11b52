// A stand-in for the host's panel service table: records every service call
// in order and answers variable reads from a table of values by variable id.
// One instance at a time; install() writes it into a module's ImportTable.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "host/gauge_host.h"

struct ServiceCall {
    int slot;
    const void* first = nullptr;   // root, mouse list or variable record
    const void* second = nullptr;  // gauge header of the mouse services
    intptr_t third = 0;            // install/generate parameter, image pointer + 4 of slot 32
};

struct KeyEvent {
    uint32_t id;
    int32_t value;
    bool operator==(const KeyEvent&) const = default;
};

class HostStub {
public:
    std::vector<ServiceCall> calls;
    std::vector<KeyEvent> key_events;
    std::map<int32_t, double> variables;   // variable id -> value the host reports
    void* background_image = &image_;      // what install fills into the root's image pointer

    HostStub() {
        current() = this;
        for (auto& s : table_.slot) s = nullptr;
        set(host::SLOT_QUERY_ELEMENTS, &element<host::SLOT_QUERY_ELEMENTS>);
        set(host::SLOT_INSTALL_ELEMENTS, &install_elements);
        set(host::SLOT_INITIALIZE_ELEMENTS, &element<host::SLOT_INITIALIZE_ELEMENTS>);
        set(host::SLOT_UPDATE_ELEMENTS, &element<host::SLOT_UPDATE_ELEMENTS>);
        set(host::SLOT_GENERATE_ELEMENTS, &element_param<host::SLOT_GENERATE_ELEMENTS>);
        set(host::SLOT_DRAW_ELEMENTS, &element<host::SLOT_DRAW_ELEMENTS>);
        set(host::SLOT_KILL_ELEMENTS, &element<host::SLOT_KILL_ELEMENTS>);
        set(host::SLOT_REGISTER_MOUSE, &register_mouse);
        set(host::SLOT_ACTIVATE_MOUSE, &mouse_list<host::SLOT_ACTIVATE_MOUSE>);
        set(host::SLOT_REMOVE_MOUSE, &mouse_list<host::SLOT_REMOVE_MOUSE>);
        set(host::SLOT_SEND_KEY_EVENT, &key_event);
        set(host::SLOT_REGISTER_VARIABLE, &register_variable);
        set(host::SLOT_READ_VARIABLE, &read_variable);
    }
    ~HostStub() { current() = nullptr; }
    HostStub(const HostStub&) = delete;
    HostStub& operator=(const HostStub&) = delete;

    void install(host::ImportEntry* import_table) { import_table[0].table = &table_; }

    std::vector<int> slots() const {
        std::vector<int> s;
        for (const auto& c : calls) s.push_back(c.slot);
        return s;
    }

private:
    host::ServiceTable table_;
    char image_[16] = {};

    static HostStub*& current() {
        static HostStub* stub = nullptr;
        return stub;
    }
    template <typename Fn>
    void set(int slot, Fn fn) { table_.slot[slot] = reinterpret_cast<void (*)()>(fn); }

    static void record(int slot, const void* a, const void* b = nullptr, intptr_t c = 0) {
        current()->calls.push_back({slot, a, b, c});
    }

    template <int SLOT>
    static void HOSTCALL element(host::ElementHeader* root) { record(SLOT, root); }
    template <int SLOT>
    static void HOSTCALL element_param(host::ElementHeader* root, intptr_t p) { record(SLOT, root, nullptr, p); }
    // Install fills in the background's image pointer, as the host does.
    static void HOSTCALL install_elements(host::ElementHeader* root, intptr_t p) {
        record(host::SLOT_INSTALL_ELEMENTS, root, nullptr, p);
        reinterpret_cast<host::StaticImageElement*>(root)->image = current()->background_image;
    }
    static void HOSTCALL register_mouse(host::MouseArea* list, host::GaugeHeader* g, void* image_plus_4) {
        record(host::SLOT_REGISTER_MOUSE, list, g, reinterpret_cast<intptr_t>(image_plus_4));
    }
    template <int SLOT>
    static void HOSTCALL mouse_list(host::MouseArea* list, host::GaugeHeader* g) { record(SLOT, list, g); }
    static void HOSTCALL key_event(uint32_t id, int32_t value) {
        record(host::SLOT_SEND_KEY_EVENT, nullptr);
        current()->key_events.push_back({id, value});
    }
    static void HOSTCALL register_variable(host::SimVarRecord* r) { record(host::SLOT_REGISTER_VARIABLE, r); }
    static void HOSTCALL read_variable(host::SimVarRecord* r) {
        record(host::SLOT_READ_VARIABLE, r);
        auto it = current()->variables.find(r->id);
        r->value = it == current()->variables.end() ? 0.0 : it->second;
    }
};

// The packed host records keep 8-byte fields (pointers, doubles) at 4-byte
// offsets on a 64-bit build. Test assertions bind references to what they
// compare, so they compare copies taken by this.
template <typename T>
T value_of(T v) { return v; }
