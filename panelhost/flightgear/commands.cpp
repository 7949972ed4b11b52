#include "panelhost/flightgear/commands.h"

#include "panelhost/core/panel_host.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace panelhost::flightgear {

namespace {

[[noreturn]] void fault(const std::string& message) { throw HostError(message); }

int port_number(const std::string& s) {
    double v = number(s);
    if (v != std::floor(v) || v < 1 || v > 65535) fault("not a port: " + s);
    return static_cast<int>(v);
}

std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", s);
    return buf;
}

} // namespace

using F = Commands&;
using S = const ScriptAccess&;
using L = const ScriptLine&;

const ScriptCommand<Commands::Handler> Commands::COMMANDS[] = {
    // name, form, min and max words, here-document, handler, help
    {"flightgear launch", "LAT LON ALT_FT HDG_TRUE [SPEED_UP [TIMEOUT_S]]", 4, 6, false,
     [](F f, S s, L l) {
         LinkOptions o;
         o.launch = true;
         o.launch_options.lat_deg = number(l.arg(0));
         o.launch_options.lon_deg = number(l.arg(1));
         o.launch_options.altitude_ft = number(l.arg(2));
         o.launch_options.heading_true_deg = number(l.arg(3));
         if (l.args() >= 5) o.launch_options.speed_up = number(l.arg(4));
         if (l.args() >= 6) o.ready_timeout_s = number(l.arg(5));
         if (!(o.launch_options.speed_up > 0) || !(o.ready_timeout_s > 0))
             fault("speed-up and timeout must be above 0");
         o.launch_options.run_dir = f.run_dir_;
         f.attach(s, o);
     },
     "starts FlightGear with the c172p in the air there and flies the aircraft by it"},
    {"flightgear connect", "HOST:PORT [STATE_PORT]", 1, 2, false,
     [](F f, S s, L l) {
         const std::string& where = l.arg(0);
         size_t colon = where.rfind(':');
         if (colon == std::string::npos || colon == 0) fault("connect takes HOST:PORT, not " + where);
         LinkOptions o;
         o.host = where.substr(0, colon);
         o.property_port = port_number(where.substr(colon + 1));
         o.state_port = l.args() == 2 ? port_number(l.arg(1)) : o.property_port + 1;
         f.attach(s, o);
     },
     "flies the aircraft by a FlightGear already running (its property server; its state on STATE_PORT)"},
    {"flightgear speed-up", "N", 1, 1, false,
     [](F f, S, L l) {
         double n = number(l.arg(0));
         if (!(n > 0)) fault("the speed-up must be above 0");
         f.linked().set_speed_up(n);
     },
     "sets FlightGear's simulated seconds per real second"},
    {"flightgear status", "", 0, 0, false, [](F f, S s, L) { f.status(s); },
     "prints the connection, the start-up time, the command latency and any limit on the commands"},
    {"flightgear stop", "", 0, 0, false, [](F f, S, L) { f.detach(); },
     "the built-in aircraft flies again; a launched FlightGear stops"},
};

std::span<const ScriptCommand<Commands::Handler>> Commands::commands() { return COMMANDS; }

Commands::~Commands() { detach(); }

Link& Commands::linked() {
    if (!link_) fault("no FlightGear: flightgear launch|connect first");
    return *link_;
}

void Commands::detach() {
    if (attached_to_) attached_to_->set_outside(nullptr);
    attached_to_ = nullptr;
    link_.reset();
}

void Commands::attach(const ScriptAccess& script, const LinkOptions& options) {
    detach();
    FlightLink& l = flight_.link(script);
    link_ = std::make_unique<Link>(options);
    l.set_outside(link_.get());
    attached_to_ = &l;
    // The first frame takes FlightGear's state and engages its autopilot.
    script.host.frame();
    script.out << link_->status() << ", ready after " << seconds_text(link_->startup_s()) << " s" << std::endl;
}

void Commands::status(const ScriptAccess& script) {
    if (!link_) {
        script.out << "FlightGear: not linked (the built-in aircraft flies)" << std::endl;
        return;
    }
    script.out << link_->status() << "; start-up " << seconds_text(link_->startup_s()) << " s; command latency ";
    if (link_->mean_command_latency_s() < 0)
        script.out << "not measured";
    else
        script.out << "mean " << seconds_text(link_->mean_command_latency_s()) << " s, max "
                   << seconds_text(link_->max_command_latency_s()) << " s";
    if (!link_->autopilot().note().empty()) script.out << "; " << link_->autopilot().note();
    script.out << std::endl;
}

} // namespace panelhost::flightgear
