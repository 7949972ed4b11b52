// Module loading on Linux and other POSIX systems: dlopen and the dynamic
// linker's address lookups. The module's bitmaps and scratch folders are
// module_files_posix.cpp's.
#include "panelhost/core/module_loader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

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

std::string executable_path() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

} // namespace panelhost::platform
