// Gauges as text, for scripts and the panelhost program (`screen`, `tree`),
// and module names as files.
#include "panelhost/scenario/scenario.h"

#include "panelhost/core/module_loader.h"
#include "panelhost/scenario/command_table.h"

#include <filesystem>
#include <iomanip>

namespace panelhost {

namespace fs = std::filesystem;

namespace {

// A module name holding one of these is a path, not a bare name.
#if defined(_WIN32)
constexpr const char PATH_SEPARATORS[] = "/\\";
#else
constexpr const char PATH_SEPARATORS[] = "/";
#endif

} // namespace

std::string resolve_module(const std::string& name, const std::string& gauge_dir, const std::string& base_dir) {
    if (name.find_first_of(PATH_SEPARATORS) != std::string::npos)
        return (fs::path(base_dir) / name).lexically_normal().string();
    std::string file = name;
    if (fs::path(file).extension() != platform::MODULE_EXTENSION) file += platform::MODULE_EXTENSION;
    return (fs::path(gauge_dir) / file).string();
}

void print_screen(const Gauge& gauge, std::ostream& out) {
    out << "-- " << gauge.gauge_name() << "\n";
    for (const ElementView& v : gauge.elements()) {
        if (v.kind != ElementKind::String || v.hidden) continue;
        std::string name = gauge.element_name(v.index);
        out << "  " << std::setw(3) << v.index << " " << std::left << std::setw(8) << name << std::right << " "
            << in_quotes(v.text) << " " << hex(v.foreground, 6) << "\n";
    }
    out.flush();
}

void print_tree(const Gauge& gauge, std::ostream& out) {
    out << "-- " << gauge.gauge_name() << "\n";
    for (const ElementView& v : gauge.elements()) {
        std::string name = gauge.element_name(v.index);
        out << "  " << std::setw(3) << v.index << " " << std::string(2 * v.depth, ' ') << kind_name(v.kind);
        if (!name.empty()) out << " " << name;
        out << " res " << v.resource_id << " at " << v.x << "," << v.y << " flags " << hex(v.flags)
            << (v.hidden ? " hidden" : "");
        switch (v.kind) {
        case ElementKind::String: out << " " << in_quotes(v.text) << " " << hex(v.foreground, 6); break;
        case ElementKind::Icon: out << " picture " << v.picture << " (res " << v.picture_resource << ")"; break;
        case ElementKind::Needle: out << " value " << number_text(v.needle_value); break;
        default: break;
        }
        out << "\n";
    }
    out.flush();
}

} // namespace panelhost
