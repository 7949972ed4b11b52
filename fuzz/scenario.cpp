// The scenario script parser and runner over a fuzzed script, played against
// the real gauge modules of this build (bare names: Corvane, Pelorin,
// Pelorin2), with its output thrown away.
//
// A script may run file commands (cd, tempdir, copy, write, remove,
// include). So that a fuzzed script touches nothing outside this target's
// private folder, inputs holding '/', '\' or ".." are not played, and every
// input starts in an emptied "play" folder. Inputs with a number of more than
// three digits are not played either, nor inputs that run frames, fly or set
// the rate with a number past 999 in any other spelling (hexadecimal, an
// exponent) or a rate below 0.1: "frames 99999999" is slow, not wrong.
//
// The modules stay mapped for the whole run (RTLD_NODELETE): a module that
// the runner unloads keeps its coverage counters where the fuzzer registered
// them, and loading it again is quick. Its static state therefore carries
// over from one input to the next, as in a long session of the host.
#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "panelhost/scenario/command_table.h"
#include "panelhost/scenario/scenario.h"

namespace fs = std::filesystem;

namespace {

fs::path play_folder;

// Whether a line that runs frames (frames, fly, fly until, aircraft rate)
// asks for few enough of them.
bool quick_line(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return true;
    const bool rate = words.size() >= 2 && words[0] == "aircraft" && words[1] == "rate";
    if (words[0] != "frames" && words[0] != "fly" && !rate) return true;
    for (const std::string& w : words) {
        // Read as the runner reads numbers, so no spelling slips past.
        auto v = panelhost::parse_number(w);
        if (!v) continue;
        if (!(std::fabs(*v) <= 999)) return false;
        if (rate && !(*v >= 0.1)) return false;
    }
    return true;
}

bool playable(std::string_view script) {
    if (script.find('/') != std::string_view::npos || script.find('\\') != std::string_view::npos ||
        script.find("..") != std::string_view::npos)
        return false;
    int digits = 0;
    for (char c : script) {
        digits = std::isdigit(static_cast<unsigned char>(c)) ? digits + 1 : 0;
        if (digits > 3) return false;
    }
    std::istringstream lines{std::string(script)};
    for (std::string line; std::getline(lines, line);)
        if (!quick_line(line)) return false;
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
