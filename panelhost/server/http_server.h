// The cockpit's web server (`panelhost serve`): the page's files, built into
// the program, and every other request carried to the cockpit's routes
// (cockpit_api.h), which the HTTP library never reaches past.
//
//   GET  /                      the cockpit page (index.html, cockpit.js, cockpit.css, ...)
//   anything else               CockpitApi::handle
#pragma once

#include "panelhost/server/cockpit_api.h"

#include <memory>
#include <string>

namespace panelhost::server {

struct ServeOptions {
    std::string listen = "127.0.0.1";   // address to listen on
    int port = 8080;                    // 0: any free port
    std::string web_dir;                // serve the page from this folder instead of the built-in copy
    ApiOptions api;
};

class HttpServer {
public:
    HttpServer(Cockpit& cockpit, ServeOptions options);
    ~HttpServer();

    // Binds the address; returns the port (useful with port 0). Throws
    // std::runtime_error when the address cannot be bound.
    int bind();
    // Serves until stop(); returns false when serving failed.
    bool serve();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A built-in file of the page, or nullptr.
struct WebAsset {
    const char* path;           // "/index.html"
    const char* content_type;
    const unsigned char* data;
    unsigned long size;
};
const WebAsset* find_web_asset(const std::string& path);

} // namespace panelhost::server
