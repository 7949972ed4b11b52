// The scenario script parser and runner over a fuzzed script, played against
// the real gauge modules of this build (bare names: Corvane, Pelorin,
// Pelorin2), with its output thrown away.
//
// A script may run file commands (cd, tempdir, copy, write, remove,
// include). So that a fuzzed script touches nothing outside this target's
// private folder, inputs holding '/', '\' or ".." are not played, and every
// input starts in an emptied "play" folder. Inputs with a number of more than
// three digits are not played either ("frames 99999999" is slow, not wrong).
//
// The modules stay mapped for the whole run (RTLD_NODELETE): a module that
// the runner unloads keeps its coverage counters where the fuzzer registered
// them, and loading it again is quick. Its static state therefore carries
// over from one input to the next, as in a long session of the host.
#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "panelhost/scenario/scenario.h"

namespace fs = std::filesystem;

namespace {

fs::path play_folder;

bool playable(std::string_view script) {
    if (script.find('/') != std::string_view::npos || script.find('\\') != std::string_view::npos ||
        script.find("..") != std::string_view::npos)
        return false;
    int digits = 0;
    for (char c : script) {
        digits = std::isdigit(static_cast<unsigned char>(c)) ? digits + 1 : 0;
        if (digits > 3) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_work_folder("fuzz-scenario");
    play_folder = fs::current_path() / "play";
    for (const char* module : {"Corvane", "Pelorin", "Pelorin2"}) {
        std::string path = std::string(FUZZ_GAUGE_DIR) + "/" + module + ".so";
        if (!dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE)) {
            fprintf(stderr, "fuzz: %s\n", dlerror());
            abort();
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view script(reinterpret_cast<const char*>(data), size);
    if (!playable(script)) return -1;   // kept out of the corpus
    std::error_code ec;
    fs::current_path(play_folder.parent_path());
    fs::remove_all(play_folder, ec);
    fs::create_directory(play_folder);
    fs::current_path(play_folder);
    fuzz::write_file("script.scn", script);

    panelhost::ScenarioOptions options;
    options.gauge_dir = FUZZ_GAUGE_DIR;
    std::ostringstream out;
    panelhost::run_scenario("script.scn", options, out);
    return 0;
}
