// The operating system's side of loading gauge modules.
//
// The host needs a few things of the system's loader: open a module file and
// close it again, find a record the module exports by name, tell which loaded
// object (the module, a library, the host program) holds an address, and read
// the bitmaps the module file carries. Three implementations exist, chosen by
// the build:
//
//   module_loader_posix.cpp   dlopen/dlsym/dladdr; bitmaps from the module's
//                             ELF section (module_files_posix.cpp over
//                             resources/reader)
//   module_loader_win32.cpp   LoadLibrary/GetProcAddress/GetModuleHandleEx;
//                             bitmaps from the module's BITMAP resources
//                             (FindResource/LoadResource)
//   module_loader_emscripten.cpp  WebAssembly side modules (the web build):
//                             emscripten's dlopen/dlsym, each module's data
//                             block read from its file; bitmaps from its
//                             custom section (module_files_posix.cpp)
//
// Nothing here calls into a module: opening one runs only what the system's
// loader runs itself (on Windows the module's DllMain).
#pragma once

#include "panelhost/core/images.h"

#include <cstddef>
#include <string>

namespace panelhost::platform {

// An open module file; null when none.
using ModuleHandle = void*;

// The loaded object holding some address: equal for two addresses in the same
// object, null for addresses in no loaded object (heap, stack).
using ObjectId = const void*;

// File name extension of a gauge module on this system, with its dot.
#if defined(_WIN32)
inline constexpr const char MODULE_EXTENSION[] = ".gau";
#elif defined(__EMSCRIPTEN__)
inline constexpr const char MODULE_EXTENSION[] = ".wasm";
#else
inline constexpr const char MODULE_EXTENSION[] = ".so";
#endif

// Opens a module file by absolute path, resolving everything it needs now. On
// failure returns null and sets `error` to the system's reason on one line.
// Opening a file that is already open hands back the same handle.
ModuleHandle open_module(const std::string& path, std::string& error);
void close_module(ModuleHandle module);

// The object the module itself is.
ObjectId module_object(ModuleHandle module);

// An exported symbol of the module, null when it has none of that name. The
// address may lie in another object (a dependency): callers compare
// object_of() with module_object() when only the module's own records count.
void* module_symbol(ModuleHandle module, const char* name);

ObjectId object_of(const void* address);

// Size in bytes of the exported record at an address, 0 when the system does
// not record it (Windows export tables carry no sizes).
size_t symbol_size(const void* address);

// The bitmaps a module file carries, by resource id, as decoded pictures.
// Reads the file on its own (it need not be loaded); a file without bitmaps
// gives a source that finds none.
BitmapSource module_bitmaps(const std::string& path);

// Full path of the running program, empty when unknown.
std::string executable_path();

// A new empty folder for scratch files below `parent`; empty on failure.
std::string make_temp_dir(const std::string& parent);

} // namespace panelhost::platform
