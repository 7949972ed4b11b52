// Module loading on Linux and other POSIX systems: dlopen and the dynamic
// linker's address lookups; bitmaps from the module's ELF resource section.
#include "panelhost/core/module_loader.h"

#include "gauge_resources.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace panelhost::platform {

namespace {

std::string one_line(const char* text) {
    std::string s = text ? text : "unknown error";
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

} // namespace

ModuleHandle open_module(const std::string& path, std::string& error) {
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) error = one_line(dlerror());
    return handle;
}

void close_module(ModuleHandle module) {
    if (module) dlclose(module);
}

// Objects are told apart by their link map entries.
ObjectId module_object(ModuleHandle module) {
    link_map* map = nullptr;
    if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

void* module_symbol(ModuleHandle module, const char* name) {
    return module ? dlsym(module, name) : nullptr;
}

ObjectId object_of(const void* address) {
    Dl_info info;
    link_map* map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return nullptr;
    return map;
}

size_t symbol_size(const void* address) {
    Dl_info info;
    ElfW(Sym)* sym = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void**>(&sym), RTLD_DL_SYMENT) || !sym) return 0;
    return sym->st_size;
}

// The whole resource section is read once per source; black is keyed out, the
// panel system's rule for a bitmap drawn over another (a background drawn over
// nothing looks the same).
BitmapSource module_bitmaps(const std::string& path) {
    auto resources = std::make_shared<std::optional<gauge_resources::ModuleResources>>(
        gauge_resources::ModuleResources::open(path));
    return [resources](int resource_id) -> std::optional<Bitmap> {
        if (!*resources) return std::nullopt;
        auto image = (*resources)->image(resource_id, true);
        if (!image) return std::nullopt;
        return Bitmap{image->width, image->height, std::move(image->rgba)};
    };
}

std::string executable_path() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string make_temp_dir(const std::string& parent) {
    std::string tmpl = (std::filesystem::path(parent) / "panelhost-XXXXXX").string();
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

} // namespace panelhost::platform
