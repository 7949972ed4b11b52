// The cockpit's request handlers over fuzzed requests, called as the HTTP
// server calls them but without a socket: every endpoint's query strings and
// JSON bodies reach a running cockpit (both gauges loaded from this build,
// small fixture databases). A request may answer 400 for bad input, never
// 500 (a fault inside a handler), and a JSON answer must be JSON.
//
// Input: the request line "METHOD /path?name=value&name=value" up to the
// first line end (the query is split at '&' and '=' as the server decodes
// it), then the body. A long-poll is never allowed to wait: every request
// gets "wait=0", the only thing the target changes. The line "TICK N" is no
// request: it runs N ticks of the cockpit (at most 64), as its timer would
// between requests, so that frames run where the input puts them.
//
// The gauge modules stay mapped for the whole run (RTLD_NODELETE): a reset
// or a replayed session reloads them, and their coverage counters must stay
// where the fuzzer registered them. Their static state therefore carries
// over a reload here.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "panelhost/server/cockpit.h"
#include "panelhost/server/cockpit_api.h"

using namespace panelhost::server;

namespace {

std::shared_ptr<ExternalTicks> ticks;
std::unique_ptr<Cockpit> cockpit;
std::unique_ptr<CockpitApi> api;

// The real time of one tick of the cockpit (20 a second, as it runs), and
// the most ticks one input runs.
constexpr double TICK_S = 0.05;
constexpr long MAX_TICKS = 64;

ApiRequest parse_request(const uint8_t* data, size_t size) {
    fuzz::Split in = fuzz::split_first_line(data, size);
    ApiRequest r;
    std::string_view line = in.line;
    size_t blank = line.find(' ');
    r.method = std::string(line.substr(0, blank));
    std::string_view target = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    size_t question = target.find('?');
    r.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) {
        std::string_view query = target.substr(question + 1);
        while (!query.empty()) {
            size_t amp = query.find('&');
            std::string_view pair = query.substr(0, amp);
            size_t eq = pair.find('=');
            std::string name(pair.substr(0, eq));
            std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
            if (name != "wait") r.params.emplace(name, value);
            if (amp == std::string_view::npos) break;
            query.remove_prefix(amp + 1);
        }
    }
    r.params.emplace("wait", "0");
    r.body = std::string(in.rest);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_work_folder("fuzz-cockpit-requests");
    for (const char* module : {"Corvane", "Pelorin2"}) {
        const std::string path = std::string(FUZZ_GAUGE_DIR) + "/" + module + ".so";
        if (!dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE)) {
            fprintf(stderr, "fuzz: %s\n", dlerror());
            abort();
        }
    }
    CockpitConfig config;
    config.gauge_dir = FUZZ_GAUGE_DIR;
    config.data_dir = FUZZ_NAVDATA_DIR;
    config.run_dir = (std::filesystem::current_path() / "run").string();
    config.start_paused = true;
    // Every request runs at once on the fuzzer's thread (as in the browser's
    // Worker), with no simulation thread beside it: nothing waits for a
    // hand-over (three times as many inputs a second), and the only ticks
    // are those an input asks for, rather than a thread's at its own pace
    // adding coverage to whichever input it ran beside.
    ticks = std::make_shared<ExternalTicks>();
    config.executor = ticks;
    cockpit = std::make_unique<Cockpit>(config);
    cockpit->start();
    api = std::make_unique<CockpitApi>(*cockpit);
    // The simulation thread is stopped before the host's own statics go at
    // exit, as `panelhost serve` stops it before returning.
    atexit([] {
        api.reset();
        cockpit.reset();
        ticks.reset();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ApiRequest request = parse_request(data, size);
    if (request.method == "TICK") {
        const long n = std::strtol(request.path.c_str(), nullptr, 10);
        for (long i = 0; i < n && i < MAX_TICKS; ++i) ticks->tick(TICK_S);
        return 0;
    }
    ApiResponse response = api->handle(request);
    if (response.status == 500) {
        fprintf(stderr, "cockpit: %s %s answered 500: %s\n", request.method.c_str(), request.path.c_str(),
                response.body.c_str());
        abort();
    }
    if (response.content_type.find("json") != std::string::npos &&
        !nlohmann::json::accept(response.body)) {
        fprintf(stderr, "cockpit: %s %s answered no JSON: %s\n", request.method.c_str(),
                request.path.c_str(), response.body.c_str());
        abort();
    }
    return 0;
}
