// Reading the route off the CDU's pages; see route_reader.h.
#include "panelhost/server/route_reader.h"

#include <cstdio>
#include <sstream>

using nlohmann::json;

namespace panelhost::server {

namespace {

std::string first_word(const std::string& text) {
    std::istringstream w(text);
    std::string word;
    w >> word;
    return word;
}

// SID and STAR entries are shown as "SD|NAME" and "SR|NAME".
std::string without_procedure_mark(const std::string& ident) {
    if (ident.rfind("SD|", 0) == 0 || ident.rfind("SR|", 0) == 0) return ident.substr(3);
    return ident;
}

} // namespace

void RouteReader::reset(std::optional<Fix> departure, std::optional<Fix> destination) {
    departure_ = std::move(departure);
    destination_ = std::move(destination);
    planned_.clear();
    planned_fixes_.clear();
    planned_changed_ = false;
    learned_waypoints_.clear();
    last_active_.clear();
}

bool RouteReader::read_page(const LineText& line) {
    std::string title = line("title");
    if (first_word(title) == "ROUTE") return read_route_page(line);
    int page = 0;
    if (std::sscanf(title.c_str(), " RTE LEGS %d/9", &page) == 1 && page >= 1 && page <= 9) read_legs_page(line, page);
    return false;
}

// The strip's second line names the active waypoint ("%-8s %3s %4s"); each
// new one is looked up near the aircraft so the map can mark it.
void RouteReader::read_strip(const LineText& line, double lat_deg, double lon_deg) {
    std::string ident = first_word(line("mini2"));
    if (ident.empty() || ident == last_active_) return;
    last_active_ = ident;
    std::optional<Fix> fix = nav_.waypoint_near(without_procedure_mark(ident), lat_deg, lon_deg);
    if (!fix) return;
    fix->ident = ident;
    // The airports are drawn as such already.
    if ((departure_ && departure_->ident == ident) || (destination_ && destination_->ident == ident)) return;
    if (learned_waypoints_.empty() || learned_waypoints_.back().ident != ident) learned_waypoints_.push_back(*fix);
}

// The ROUTE page's first data line holds the departure on the left and the
// destination on the right.
bool RouteReader::read_route_page(const LineText& line) {
    std::string d1 = line("d1");
    std::string dep = d1.empty() || d1[0] == ' ' ? "" : first_word(d1);
    std::string dest;
    if (!d1.empty() && d1.back() != ' ') dest = d1.substr(d1.find_last_of(' ') + 1);
    std::optional<Fix> dep_fix = dep.empty() ? std::nullopt : nav_.airport(dep);
    std::optional<Fix> dest_fix = dest.empty() ? std::nullopt : nav_.airport(dest);
    bool dep_new = dep_fix && (!departure_ || departure_->ident != dep);
    bool dest_new = dest_fix && (!destination_ || destination_->ident != dest);
    if (!dep_new && !dest_new) return false;
    if (dep_fix) departure_ = dep_fix;
    if (dest_fix) destination_ = dest_fix;
    // Another pair of airports is another route.
    planned_.clear();
    learned_waypoints_.clear();
    planned_changed_ = true;
    return true;
}

// RTE LEGS page n (title "RTE LEGS n/9") lists entries 6(n-1) to 6(n-1)+5,
// one identifier at the start of each data line; a blank line ends the route.
void RouteReader::read_legs_page(const LineText& line, int page) {
    std::vector<std::string> seen = planned_;
    for (int k = 1; k <= 6; ++k) {
        size_t index = static_cast<size_t>((page - 1) * 6 + k - 1);
        std::string ident = first_word(line(("d" + std::to_string(k)).c_str()));
        if (ident.empty()) {
            if (seen.size() > index) seen.resize(index);
            break;
        }
        if (seen.size() <= index) seen.resize(index + 1);
        seen[index] = ident;
    }
    if (seen != planned_) {
        planned_ = std::move(seen);
        planned_changed_ = true;
    }
}

json RouteReader::route_json() {
    if (planned_changed_) {
        // Each entry is looked up near the one before it, as the pilot
        // would have picked among records of the same identifier.
        planned_changed_ = false;
        planned_fixes_.clear();
        for (size_t i = 0; i < planned_.size(); ++i) {
            std::string name = without_procedure_mark(planned_[i]);
            std::optional<Fix> fix;
            if (i == 0 || i + 1 == planned_.size()) fix = nav_.airport(name);
            if (!fix && !planned_fixes_.empty())
                fix = nav_.waypoint_near(name, planned_fixes_.back().lat_deg, planned_fixes_.back().lon_deg);
            if (!fix && departure_) fix = nav_.waypoint_near(name, departure_->lat_deg, departure_->lon_deg);
            if (!fix) continue;   // a typed position: its identifier does not tell where it is
            fix->ident = planned_[i];
            planned_fixes_.push_back(*fix);
        }
    }
    auto fix_json = [](const Fix& f) { return nlohmann::json{{"ident", f.ident}, {"lat", f.lat_deg}, {"lon", f.lon_deg}}; };
    nlohmann::json route{{"waypoints", nlohmann::json::array()}, {"planned", nlohmann::json::array()}};
    if (departure_) route["departure"] = fix_json(*departure_);
    if (destination_) route["destination"] = fix_json(*destination_);
    for (const auto& w : learned_waypoints_) route["waypoints"].push_back(fix_json(w));
    for (const auto& w : planned_fixes_) route["planned"].push_back(fix_json(w));
    return route;
}

} // namespace panelhost::server
