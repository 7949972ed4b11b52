// gauge_wasm: build-time work on the WebAssembly gauge modules of the web
// build (emscripten side modules), run on the build machine.
//
//   gauge_wasm add-section MODULE.wasm NAME [FILE]...
//       appends each FILE's bytes to the linked module as a custom section
//       NAME (the bitmaps' resource directory, as gauge_embed packs it); with
//       no FILE the module is left as it is (a gauge without bitmaps)
//   gauge_wasm exports OUTPUT [--also SYMBOL]... MODULE.wasm...
//       writes the export list of a main module that is to open these
//       modules: every function and data symbol they import from it, one
//       `_name` a line (emscripten's -sEXPORTED_FUNCTIONS=@OUTPUT form), with
//       the SYMBOLs (already `_name`) the main module exports for itself
//
// A main module built with -sMAIN_MODULE=2 exports only what it is told to;
// the list made from the side modules' own import sections is exactly what
// they need, and a symbol the main module cannot provide fails its link
// instead of a gauge's first call. The memory, the function table, the stack
// pointer and the memory and table bases are the dynamic loader's, not
// exports. An import from any other module is an error.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "wasm_module.h"

namespace {

namespace wasm = gauge_resources::wasm;

bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Written beside the target and renamed over it, so a failed write leaves
// the module as the linker made it.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: gauge_wasm add-section MODULE.wasm NAME [FILE]...\n"
                 "       gauge_wasm exports OUTPUT [--also SYMBOL]... MODULE.wasm...\n");
    return 2;
}

int add_section(const std::string& module, const std::string& name, const std::vector<std::string>& files) {
    if (files.empty()) return 0;
    std::vector<uint8_t> bytes;
    if (!read_file(module, bytes)) {
        std::fprintf(stderr, "gauge_wasm: cannot read %s\n", module.c_str());
        return 1;
    }
    std::string error;
    const auto sections = wasm::sections(bytes, &error);
    if (!sections) {
        std::fprintf(stderr, "gauge_wasm: %s: %s\n", module.c_str(), error.c_str());
        return 1;
    }
    for (const auto& s : *sections)
        if (s.id == 0 && s.name == name) {
            std::fprintf(stderr, "gauge_wasm: %s already carries a section %s\n", module.c_str(), name.c_str());
            return 1;
        }
    for (const auto& file : files) {
        std::vector<uint8_t> payload;
        if (!read_file(file, payload)) {
            std::fprintf(stderr, "gauge_wasm: cannot read %s\n", file.c_str());
            return 1;
        }
        bytes = wasm::with_custom_section(bytes, name, payload);
    }
    if (!write_file(module, bytes)) {
        std::fprintf(stderr, "gauge_wasm: cannot write %s\n", module.c_str());
        return 1;
    }
    return 0;
}

int exports(const std::string& output, const std::vector<std::string>& also, const std::vector<std::string>& modules) {
    std::set<std::string> symbols(also.begin(), also.end());   // sorted: the file changes only when the list does
    for (const auto& module : modules) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!read_file(module, bytes)) {
            std::fprintf(stderr, "gauge_wasm: cannot read %s\n", module.c_str());
            return 1;
        }
        const auto imports = wasm::imports(bytes, &error);
        const auto own = imports ? wasm::exports(bytes, &error) : std::nullopt;
        if (!imports || !own) {
            std::fprintf(stderr, "gauge_wasm: %s: %s\n", module.c_str(), error.c_str());
            return 1;
        }
        std::set<std::string> defined;
        for (const auto& e : *own) defined.insert(e.name);
        for (const auto& im : *imports) {
            // A module imports the weak definitions it exports itself
            // (template instances): the loader takes the module's own when
            // the main module has none.
            if (defined.count(im.name)) continue;
            if (im.module == "GOT.mem" || im.module == "GOT.func") {
                symbols.insert("_" + im.name);
            } else if (im.module == "env") {
                // Globals of env are the stack pointer and the bases; memory
                // and table are the loader's.
                if (im.kind == wasm::FUNCTION) symbols.insert("_" + im.name);
            } else {
                std::fprintf(stderr, "gauge_wasm: %s imports %s.%s, which no main module provides\n", module.c_str(),
                             im.module.c_str(), im.name.c_str());
                return 1;
            }
        }
    }
    std::string text;
    for (const auto& s : symbols) text += s + "\n";
    // Left untouched when the list is the same, so the main module is not
    // linked again for a gauge change that needs nothing new of it.
    std::vector<uint8_t> old;
    if (read_file(output, old) && std::string(old.begin(), old.end()) == text) return 0;
    if (!write_file(output, std::vector<uint8_t>(text.begin(), text.end()))) {
        std::fprintf(stderr, "gauge_wasm: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && args[0] == "add-section")
        return add_section(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
    if (args.size() >= 2 && args[0] == "exports") {
        std::vector<std::string> also, modules;
        for (size_t i = 2; i < args.size(); ++i) {
            if (args[i] == "--also") {
                if (++i == args.size()) return usage();
                also.push_back(args[i]);
            } else {
                modules.push_back(args[i]);
            }
        }
        return exports(args[1], also, modules);
    }
    return usage();
}
