// The cockpit in the browser: the entry points the static site's Worker
// (panelhost/web/site/cockpit-worker.js) calls in the WebAssembly build.
//
// The Worker owns everything around the cockpit: it puts the gauge modules,
// the sample databases and the fonts into the in-memory file system, starts
// the cockpit, ticks it from its timer and hands it the page's requests.
// Here is only the seam: the same Cockpit and CockpitApi as `panelhost
// serve`, on ExternalTicks instead of a thread, with each new version
// announced to the Worker (which answers the long-polls it holds).
//
//   cockpit_start(config)      config: JSON {"gauge_dir", "data_dir", "run_dir",
//                              "font_dir", "departure", "destination"}; returns ""
//                              or the reason it could not start
//   cockpit_tick(seconds)      one tick of that much real time
//   cockpit_version()          the version published last
//   cockpit_handle(method, path, params, body, size)
//                              a request (params: JSON object of query parameters);
//                              returns an answer read by answer_*() and freed by
//                              answer_free()
//
// Everything runs on the Worker's one thread: no locks are waited on, and a
// long-poll never waits here (the Worker asks with wait=0).
#include "panelhost/server/cockpit.h"
#include "panelhost/server/cockpit_api.h"

#include <emscripten.h>

#include <memory>
#include <string>

using nlohmann::json;
using namespace panelhost::server;

namespace {

struct WorkerCockpit {
    std::shared_ptr<ExternalTicks> ticks = std::make_shared<ExternalTicks>();
    std::unique_ptr<Cockpit> cockpit;
    std::unique_ptr<CockpitApi> api;
    std::string start_error;
};

WorkerCockpit worker;

struct Answer {
    ApiResponse response;
    std::string headers_json;
};

} // namespace

// The Worker's function that answers the long-polls it holds.
EM_JS(void, announce_published, (double version), {
    if (self.cockpitPublished) self.cockpitPublished(version);
});

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* cockpit_start(const char* config_text) {
    worker.start_error.clear();
    try {
        json c = json::parse(config_text);
        CockpitConfig config;
        config.gauge_dir = c.value("gauge_dir", "/gauges");
        config.data_dir = c.value("data_dir", "/samples");
        config.run_dir = c.value("run_dir", "/run");
        config.departure = c.value("departure", config.departure);
        config.destination = c.value("destination", config.destination);
        config.executor = worker.ticks;
        config.on_publish = [](uint64_t version) { announce_published(static_cast<double>(version)); };
        ApiOptions options;
        options.font_dir = c.value("font_dir", "/fonts");
        worker.cockpit = std::make_unique<Cockpit>(config);
        worker.cockpit->start();
        worker.api = std::make_unique<CockpitApi>(*worker.cockpit, options);
    } catch (const std::exception& e) {
        worker.api.reset();
        worker.cockpit.reset();
        worker.start_error = e.what();
    }
    return worker.start_error.c_str();
}

EMSCRIPTEN_KEEPALIVE void cockpit_tick(double real_seconds) { worker.ticks->tick(real_seconds); }

EMSCRIPTEN_KEEPALIVE double cockpit_version() {
    return worker.cockpit ? static_cast<double>(worker.cockpit->version()) : 0;
}

EMSCRIPTEN_KEEPALIVE Answer* cockpit_handle(const char* method, const char* path, const char* params_text,
                                            const char* body, int body_size) {
    auto answer = std::make_unique<Answer>();
    if (!worker.api) {
        answer->response = {503, "application/json", R"({"ok":false,"error":"the cockpit is not running"})", {}};
    } else {
        ApiRequest request{method, path, {}, std::string(body, static_cast<size_t>(body_size))};
        json params = json::parse(params_text, nullptr, false);
        if (params.is_object())
            for (const auto& [name, value] : params.items())
                request.params.emplace(name, value.is_string() ? value.get<std::string>() : value.dump());
        answer->response = worker.api->handle(request);
    }
    json headers = json::object();
    for (const auto& [name, value] : answer->response.headers) headers[name] = value;
    answer->headers_json = headers.dump();
    return answer.release();
}

EMSCRIPTEN_KEEPALIVE int answer_status(const Answer* a) { return a->response.status; }
EMSCRIPTEN_KEEPALIVE const char* answer_type(const Answer* a) { return a->response.content_type.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* answer_headers(const Answer* a) { return a->headers_json.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* answer_body(const Answer* a) { return a->response.body.data(); }
EMSCRIPTEN_KEEPALIVE int answer_size(const Answer* a) { return static_cast<int>(a->response.body.size()); }
EMSCRIPTEN_KEEPALIVE void answer_free(Answer* a) { delete a; }

} // extern "C"
