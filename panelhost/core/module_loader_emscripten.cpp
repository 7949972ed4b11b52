// Module loading in WebAssembly (the web build, emscripten): each gauge
// module is a side module, NAME.wasm, opened by emscripten's dynamic loader
// (dlopen, dlsym) into the memory of the main module, the panel host.
//
// What the loader does not give, this file keeps itself:
//
// - Which module an address lies in. A side module's static data is one
//   block of the shared memory, [memory base, memory base + memory size):
//   the size is in the module file's "dylink.0" section, and the base follows
//   from any exported data symbol, since dlsym gives its address and the
//   file's export gives its offset from the base. (emscripten's dladdr says
//   "found" for every address.) Function pointers are table slots, not
//   addresses, and are never asked about.
//
// - A fresh module after a close. emscripten never unloads a side module:
//   dlclose only checks its handle, and dlopen hands back the loaded module
//   for a name it has seen, static data and all. On Linux a module opened
//   again after its last close starts from its file's data; so here a module
//   opened again is opened through a link to its file under a name of its
//   own (a folder per reopening in a scratch folder, removed at exit), which
//   the loader takes for a new module. Another spelling of the same path
//   would not do: the loader normalises a path ("/gauges/./X.wasm" is
//   "/gauges/X.wasm") before it looks it up. The old module's memory stays
//   taken: each reopen costs the module's memory size.
#include "panelhost/core/module_loader.h"

#include "wasm_module.h"

#include <dlfcn.h>
#include <emscripten.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace panelhost::platform {

namespace {

namespace wasm = gauge_resources::wasm;

struct OpenModule {
    std::string path;
    int opens = 0;           // open_module calls not yet closed
    uintptr_t base = 0;      // the module's static data: [base, base + size)
    uintptr_t size = 0;
};

// Modules open now, by handle; and how often each path was opened anew.
std::map<ModuleHandle, OpenModule> g_open;
std::map<std::string, int> g_reopened;

std::string one_line(const char* text) {
    std::string s = text ? text : "unknown error";
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

// Where the links of modules opened anew are made; removed at exit (the
// Node program's scratch folder is on the machine's own disk).
struct ReopenFolder {
    std::filesystem::path path;
    ReopenFolder() : path(panelhost::platform::make_temp_dir(std::filesystem::temp_directory_path().string())) {}
    ~ReopenFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// The path the dynamic loader is given: the path itself the first time, then
// a link to the file, of the same name, in a folder of its own each time
// the module is opened anew. Empty (with the reason) when no link can be made.
std::string loader_path(const std::string& path, int reopened, std::string& error) {
    if (reopened == 0) return path;
    static ReopenFolder folder;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = folder.path / std::to_string(reopened);
    const fs::path link = dir / fs::path(path).filename();
    if (!folder.path.empty()) {
        fs::create_directories(dir, ec);
        fs::remove(link, ec);
        fs::create_symlink(fs::absolute(path), link, ec);
    }
    if (folder.path.empty() || ec) {
        error = "cannot open the module anew (no link to it in a scratch folder" +
                (ec ? ": " + ec.message() : std::string()) + ")";
        return {};
    }
    return link.string();
}

} // namespace

ModuleHandle open_module(const std::string& path, std::string& error) {
    for (auto& [handle, m] : g_open)
        if (m.path == path) {
            ++m.opens;
            return handle;
        }

    // The file is read first: its data block must be known before anything
    // asks which module an address is in, and a file that is no side module
    // is refused before the loader runs it.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
        error = "cannot read the file";
        return nullptr;
    }
    std::string why;
    const auto memory = wasm::dylink_memory(file, &why);
    const auto data = memory ? wasm::data_exports(file, &why) : std::nullopt;
    if (!memory || !data) {
        error = why;
        return nullptr;
    }

    int& reopened = g_reopened[path];
    const std::string spelled = loader_path(path, reopened, error);
    if (spelled.empty()) return nullptr;
    dlerror();
    void* handle = dlopen(spelled.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = one_line(dlerror());
        return nullptr;
    }
    ++reopened;

    OpenModule m;
    m.path = path;
    m.opens = 1;
    m.size = memory->memory_size;
    // Any data symbol gives the base; without one no address counts as the
    // module's (such a module has no Linkage record either).
    for (const auto& d : *data)
        if (void* address = dlsym(handle, d.name.c_str())) {
            m.base = reinterpret_cast<uintptr_t>(address) - d.offset;
            break;
        }
    if (m.base == 0) m.size = 0;
    g_open[handle] = m;
    return handle;
}

void close_module(ModuleHandle module) {
    auto it = g_open.find(module);
    if (it == g_open.end()) return;
    if (--it->second.opens > 0) return;
    g_open.erase(it);
    dlclose(module);
}

// Modules are told apart by their handles.
ObjectId module_object(ModuleHandle module) { return g_open.count(module) ? module : nullptr; }

void* module_symbol(ModuleHandle module, const char* name) {
    return module ? dlsym(module, name) : nullptr;
}

ObjectId object_of(const void* address) {
    const auto a = reinterpret_cast<uintptr_t>(address);
    for (const auto& [handle, m] : g_open)
        if (a >= m.base && a - m.base < m.size) return handle;
    return nullptr;
}

// The module file records no sizes of its exports.
size_t symbol_size(const void*) { return 0; }

// Under Node, the script that runs the program (bin/panelhost.js, beside the
// build's gauges folder); nothing in a browser.
EM_JS(char*, program_script_path, (), {
    if (typeof process === 'undefined' || !process.argv || process.argv.length < 2) return 0;
    const path = require('path').resolve(process.argv[1]);
    const size = lengthBytesUTF8(path) + 1;
    const text = _malloc(size);
    stringToUTF8(path, text, size);
    return text;
});

std::string executable_path() {
    char* path = program_script_path();
    if (!path) return {};
    std::string out = path;
    free(path);
    return out;
}

} // namespace panelhost::platform
