// The module file reader: a fuzzed gauge module file read the way the panel
// host reads one for its bitmaps (ELF section headers, the section
// ".gauge_resources", its resource directory, each bitmap decoded; or a
// WebAssembly module's sections, its custom section "gauge_resources" and what
// the web build's loader and build tools read of it), and the directory and
// bitmap decoders on their own so that the fuzzer reaches them without first
// building a module file around them.
//
// Input: one byte choosing what the rest is (0: a module file, 1: a resource
// directory section, 2: a BMP file), then the bytes.
#include <cstdint>
#include <string>

#include "gauge_resources.h"
#include "resource_directory.h"
#include "wasm_module.h"
#include "fuzz/fuzz_support.h"
#include "panelhost/core/module_loader.h"

namespace {

const char MODULE_FILE[] = "module.so";

void decode_all(const std::map<int32_t, std::vector<uint8_t>>& bitmaps) {
    for (const auto& [id, bmp] : bitmaps)
        for (bool transparent : {false, true}) gauge_resources::decode_bmp(bmp, transparent);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_work_folder("fuzz-module-resources");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::span<const uint8_t> bytes(data + 1, size - 1);
    std::string error;
    switch (data[0] % 3) {
    case 0: {
        fuzz::write_file(MODULE_FILE, bytes.data(), bytes.size());
        // The host's bitmap source, asked for every id the file carries.
        auto resources = gauge_resources::ModuleResources::open(MODULE_FILE, &error);
        panelhost::BitmapSource source = panelhost::platform::module_bitmaps(MODULE_FILE);
        if (resources)
            for (int32_t id : resources->ids()) {
                resources->image(id, false);
                source(id);
            }
        source(4096);
        // What the web build's loader reads before it opens a module, and
        // what gauge_wasm lists of it.
        gauge_resources::wasm::dylink_memory(bytes, &error);
        gauge_resources::wasm::data_exports(bytes, &error);
        gauge_resources::wasm::imports(bytes, &error);
        break;
    }
    case 1:
        if (auto bitmaps = gauge_resources::parse_directory(bytes, &error)) decode_all(*bitmaps);
        break;
    case 2:
        for (bool transparent : {false, true}) gauge_resources::decode_bmp(bytes, transparent, &error);
        break;
    }
    return 0;
}
