// Reading the route off the CDU's pages; see route_reader.h.
#include "panelhost/server/route_reader.h"

#include "flightplan/flightplan.h"
#include "fmc/cdu/cdu.h"
#include "fmc/navdata/navdata.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <utility>

using nlohmann::json;

namespace panelhost::server {

namespace {

// The pages as the gauge draws them (fmc/cdu/cdu.h): six entries, plans or
// procedures to a page, and the number of pages of each list.
constexpr int LEGS_PAGES = PAGE_LEGS_LAST - PAGE_LEGS_FIRST + 1;
constexpr int PLAN_LIST_PAGES = PAGE_PLANS_LIST_LAST - PAGE_PLANS_LIST_FIRST + 1;
constexpr int PROCEDURE_PAGES = PAGE_PROCEDURES_LAST - PAGE_PROCEDURES_FIRST + 1;

// The number of a paged list's title, by the gauge's own format; 0 for a
// title of another page.
int page_number(const std::string& title, const char* format, int pages) {
    int page = 0;
    if (std::sscanf(title.c_str(), format, &page) != 1 || page < 1 || page > pages) return 0;
    return page;
}

std::string first_word(const std::string& text) {
    std::istringstream w(text);
    std::string word;
    w >> word;
    return word;
}

std::string trimmed(const std::string& text) {
    size_t from = text.find_first_not_of(' ');
    if (from == std::string::npos) return {};
    return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

// SID and STAR entries are shown as "SD|NAME" and "SR|NAME".
std::string without_procedure_mark(const std::string& ident) {
    if (ident.rfind("SD|", 0) == 0 || ident.rfind("SR|", 0) == 0) return ident.substr(3);
    return ident;
}

bool digits(const std::string& s, size_t from, size_t count) {
    return std::all_of(s.begin() + from, s.begin() + from + count, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

int number(const std::string& s, size_t from, size_t count) { return std::stoi(s.substr(from, count)); }

} // namespace

// "Hdd.mm Hddd.mm": hemisphere, degrees, '.', minutes (not a fraction).
std::optional<TypedPosition> read_typed_position(const std::string& text) {
    const std::string t = text.substr(0, text.find_last_not_of(' ') + 1);
    if (t.size() != 14 || (t[0] != 'N' && t[0] != 'S') || t[3] != '.' || t[6] != ' ' || (t[7] != 'E' && t[7] != 'W') ||
        t[11] != '.' || !digits(t, 1, 2) || !digits(t, 4, 2) || !digits(t, 8, 3) || !digits(t, 12, 2))
        return std::nullopt;
    int lat_d = number(t, 1, 2), lat_m = number(t, 4, 2), lon_d = number(t, 8, 3), lon_m = number(t, 12, 2);
    if (lat_m > 59 || lon_m > 59 || lat_d * 60 + lat_m > 90 * 60 || lon_d * 60 + lon_m > 180 * 60) return std::nullopt;
    TypedPosition p;
    p.short_form = t.substr(0, 3) + t.substr(7, 4);
    p.lat_deg = (lat_d + lat_m / 60.0) * (t[0] == 'S' ? -1 : 1);
    p.lon_deg = (lon_d + lon_m / 60.0) * (t[7] == 'W' ? -1 : 1);
    return p;
}

std::optional<Fix> read_short_form(const std::string& ident) {
    if (ident.size() != 7 || (ident[0] != 'N' && ident[0] != 'S') || (ident[3] != 'E' && ident[3] != 'W') ||
        !digits(ident, 1, 2) || !digits(ident, 4, 3))
        return std::nullopt;
    int lat = number(ident, 1, 2), lon = number(ident, 4, 3);
    if (lat > 90 || lon > 180) return std::nullopt;
    return Fix{ident, lat * (ident[0] == 'S' ? -1.0 : 1.0), lon * (ident[3] == 'W' ? -1.0 : 1.0)};
}

void RouteReader::reset(std::optional<Fix> departure, std::optional<Fix> destination) {
    departure_ = std::move(departure);
    destination_ = std::move(destination);
    start_route();
    planned_fixes_.clear();
    planned_changed_ = false;
    last_active_.clear();
    typed_.clear();
    last_typed_.reset();
    last_title_.clear();
    pending_ = RouteChange::None;
}

// Another route: nothing of the old one is known.
void RouteReader::start_route() {
    planned_.clear();
    complete_ = false;
    learned_waypoints_.clear();
    placed_.clear();
    planned_changed_ = true;
}

// The strip's second line names the active waypoint ("%-8s %3s %4s"); each
// new one is looked up near the aircraft so the map can mark it.
void RouteReader::read_strip(const LineText& line, double lat_deg, double lon_deg) {
    if (auto typed = read_typed_position(line("scratch"))) last_typed_ = typed;
    std::string ident = first_word(line("mini2"));
    if (ident.empty() || ident == last_active_) return;
    last_active_ = ident;
    std::optional<Fix> fix = read_short_form(ident);
    if (auto t = typed_.find(ident); t != typed_.end()) fix = Fix{ident, t->second.lat_deg, t->second.lon_deg};
    if (!fix) fix = nav_.current()->waypoint_near(without_procedure_mark(ident), lat_deg, lon_deg);
    if (!fix) return;
    fix->ident = ident;
    // The airports are drawn as such already.
    if ((departure_ && departure_->ident == ident) || (destination_ && destination_->ident == ident)) return;
    if (learned_waypoints_.empty() || learned_waypoints_.back().ident != ident) learned_waypoints_.push_back(*fix);
}

// The ROUTE page's first data line holds the departure on the left and the
// destination on the right.
bool RouteReader::read_page(const LineText& line) {
    std::string title = line("title");
    last_title_ = title;
    // Every whole-route change a key makes ends on the ROUTE page (a recall
    // through the gauge's clearing of the route, which shows it).
    bool route_page = title == TITLE_ROUTE;
    bool recalled = route_page && pending_ != RouteChange::None && take_route_change();
    pending_ = RouteChange::None;
    if (recalled) return true;
    // The SIDs' page: a name on each label line, "<- QUALIFIER" below it;
    // the STARs' page has them right-aligned, "QUALIFIER ->".
    procedures_shown_.clear();
    int sids = page_number(title, TITLE_SIDS, PROCEDURE_PAGES), stars = page_number(title, TITLE_STARS, PROCEDURE_PAGES);
    if (sids || stars) {
        procedures_are_sids_ = sids != 0;
        for (int k = 1; k <= LINE_PAIRS; ++k) {
            std::string q = trimmed(line(("d" + std::to_string(k)).c_str()));
            if (q.rfind("<-", 0) == 0) q = trimmed(q.substr(2));
            else if (q.size() >= 2 && q.compare(q.size() - 2, 2, "->") == 0) q = trimmed(q.substr(0, q.size() - 2));
            procedures_shown_.emplace_back(trimmed(line(("l" + std::to_string(k)).c_str())), q);
        }
        return false;
    }
    if (int page = page_number(title, TITLE_LEGS, LEGS_PAGES)) {
        read_legs_page(line, page);
        return false;
    }
    if (!route_page) return false;
    std::string d1 = line("d1");
    std::string dep = d1.empty() || d1[0] == ' ' ? "" : first_word(d1);
    std::string dest;
    if (!d1.empty() && d1.back() != ' ') dest = d1.substr(d1.find_last_of(' ') + 1);
    auto nav = nav_.current();
    std::optional<Fix> dep_fix = dep.empty() ? std::nullopt : nav->airport(dep);
    std::optional<Fix> dest_fix = dest.empty() ? std::nullopt : nav->airport(dest);
    bool dep_new = dep_fix && (!departure_ || departure_->ident != dep);
    bool dest_new = dest_fix && (!destination_ || destination_->ident != dest);
    if (!dep_new && !dest_new) return false;
    if (dep_fix) departure_ = dep_fix;
    if (dest_fix) destination_ = dest_fix;
    // Another pair of airports is another route.
    start_route();
    return true;
}

// Line-select keys on the FLIGHT PLANS pages: kL on list page n in recall
// mode ("FLIGHT PLANS - RECALL - n/5") recalls plan (n-1)*12 + k-1, kR the
// plan six further on; 5L on the menu removes the current route.
void RouteReader::key_pressed(const std::string& key) {
    bool line_key = key.size() == 2 && key[0] >= '1' && key[0] <= '6' && (key[1] == 'L' || key[1] == 'R');
    if (!line_key) return;
    // A procedure is picked with the key beside it, on its side.
    if (!procedures_shown_.empty()) {
        if ((key[1] == 'L') != procedures_are_sids_) return;
        pending_ = procedures_are_sids_ ? RouteChange::Sid : RouteChange::Star;
        pending_procedure_ = procedures_shown_[static_cast<size_t>(key[0] - '1')];
        return;
    }
    if (int page = page_number(last_title_, TITLE_PLANS_RECALL, PLAN_LIST_PAGES)) {
        pending_ = RouteChange::Recall;
        pending_plan_ = static_cast<size_t>((page - 1) * PLANS_PER_LIST_PAGE + (key[0] - '1') +
                                            (key[1] == 'R' ? LINE_PAIRS : 0));
    } else if (key == "5L" && last_title_ == TITLE_PLANS_MENU) {
        pending_ = RouteChange::Clear;
    }
}

// The change a key made, now that the ROUTE page shows. True when a
// recalled plan brought its own airports.
bool RouteReader::take_route_change() {
    switch (pending_) {
    case RouteChange::Clear: start_route(); return false;
    case RouteChange::Recall: return take_recall();
    case RouteChange::Sid:
    case RouteChange::Star: take_procedure(); return false;
    case RouteChange::None: break;
    }
    return false;
}

bool RouteReader::take_recall() {
    // Without a library the gauge said "FILE NOT FOUND" and changed nothing.
    const std::filesystem::path library = folder_ / "FMSplans.fmc";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(library, ec)) return false;
    std::vector<flightplan::StoredPlan> plans;
    try {
        plans = flightplan::read_library(flightplan::load_library(library));
    } catch (const std::exception&) {
        return false;
    }
    // The gauge empties the route first; a pick on an empty line, or a plan
    // it cannot read, leaves it empty.
    start_route();
    if (pending_plan_ >= plans.size() || plans[pending_plan_].plan.entries.size() < 2) return false;
    const auto& entries = plans[pending_plan_].plan.entries;
    for (const auto& e : entries) {
        planned_.push_back(e.ident);
        placed_[e.ident] = Fix{e.ident, e.lat_deg, e.lon_deg};
    }
    complete_ = true;
    departure_ = placed_[entries.front().ident];
    destination_ = placed_[entries.back().ident];
    return true;
}

// A SID goes in right after the departure, a STAR right before the
// destination, each waypoint marked "SD|" or "SR|" and placed at the record
// nearest its airport; one not found within reach is left out, as the
// gauge leaves it out. A route of only its two airports is known whole.
void RouteReader::take_procedure() {
    bool sid = pending_ == RouteChange::Sid;
    const std::optional<Fix>& airport = sid ? departure_ : destination_;
    if (!airport) return;
    auto waypoints = read_procedure(folder_ / (sid ? "siddata.fmc" : "stardata.fmc"), airport->ident,
                                    pending_procedure_.first, pending_procedure_.second);
    if (!waypoints) return;
    if (planned_.empty() && departure_ && destination_) {
        planned_ = {departure_->ident, destination_->ident};
        complete_ = true;
    }
    // A STAR's place is known only when the route's end is.
    if (planned_.empty() || (!sid && !complete_)) return;
    auto nav = nav_.current();
    std::vector<std::string> inserted;
    for (const auto& w : *waypoints) {
        auto near = nav->waypoint_near_nm(w, airport->lat_deg, airport->lon_deg);
        if (!near || near->second >= NEAREST_MATCH_LIMIT_NM) continue;
        std::string ident = (sid ? "SD|" : "SR|") + w;
        placed_[ident] = Fix{ident, near->first.lat_deg, near->first.lon_deg};
        inserted.push_back(ident);
    }
    auto at = sid ? planned_.begin() + 1 : planned_.end() - 1;
    planned_.insert(at, inserted.begin(), inserted.end());
    planned_changed_ = true;
}

// RTE LEGS page n lists entries 6(n-1) to 6(n-1)+5, one identifier at the
// start of each data line; a blank line ends the route. An entry inserted or
// deleted on this page moves the entries of the later pages by one.
void RouteReader::read_legs_page(const LineText& line, int page) {
    const size_t base = static_cast<size_t>(page - 1) * LINE_PAIRS;
    std::vector<std::string> shown;
    bool route_ends = false;
    for (int k = 1; k <= LINE_PAIRS; ++k) {
        std::string ident = first_word(line(("d" + std::to_string(k)).c_str()));
        if (ident.empty()) {
            route_ends = true;
            break;
        }
        shown.push_back(ident);
    }
    const std::vector<std::string>& old = planned_;
    auto old_at = [&](size_t i) { return i < old.size() ? old[i] : std::string(); };
    std::vector<std::string> next(old.begin(), old.begin() + std::min(base, old.size()));
    next.resize(base);
    next.insert(next.end(), shown.begin(), shown.end());
    // The whole route is known once a page showed its end and nothing
    // before that end is unknown.
    if (route_ends) complete_ = std::find(next.begin(), next.end(), std::string()) == next.end();
    else if (old.size() < base + LINE_PAIRS) complete_ = false;
    if (!route_ends && old.size() > base + LINE_PAIRS - 1) {
        // The first line that differs, and whether the rest of the page moved
        // down (an insertion there) or up (a deletion).
        size_t d = 0;
        while (d < shown.size() && shown[d] == old_at(base + d)) ++d;
        long shift = 0;
        if (d < shown.size()) {
            bool inserted = true, deleted = true;
            for (size_t j = d; j < shown.size(); ++j) {
                if (j > d && shown[j] != old_at(base + j - 1)) inserted = false;
                if (shown[j] != old_at(base + j + 1)) deleted = false;
            }
            shift = inserted ? 1 : deleted ? -1 : 0;
        }
        size_t tail = base + LINE_PAIRS - shift;
        if (tail < old.size()) next.insert(next.end(), old.begin() + tail, old.end());
    }
    // A typed position that appears in the route was entered from the
    // scratchpad: it stands where it was typed, minutes and all.
    if (last_typed_)
        for (size_t i = base; i < base + shown.size(); ++i)
            if (next[i] == last_typed_->short_form && old_at(i) != next[i]) typed_[next[i]] = *last_typed_;
    if (next != planned_) {
        planned_ = std::move(next);
        planned_changed_ = true;
    }
}

// Where entry `entry` is: a typed position by itself, an airport at either
// end, otherwise the record of its identifier nearest the entry before (as
// the pilot would have picked among records of the same identifier).
std::optional<Fix> RouteReader::place_of(size_t entry, const std::optional<Fix>& before, const NavIndex& nav) const {
    const std::string& ident = planned_[entry];
    if (ident.empty()) return std::nullopt;
    if (auto t = typed_.find(ident); t != typed_.end()) return Fix{ident, t->second.lat_deg, t->second.lon_deg};
    if (auto r = placed_.find(ident); r != placed_.end()) return r->second;
    if (auto whole = read_short_form(ident)) return whole;
    std::string name = without_procedure_mark(ident);
    std::optional<Fix> fix;
    if (entry == 0 || entry + 1 == planned_.size()) fix = nav.airport(name);
    if (!fix && before) fix = nav.waypoint_near(name, before->lat_deg, before->lon_deg);
    if (!fix && departure_) fix = nav.waypoint_near(name, departure_->lat_deg, departure_->lon_deg);
    if (fix) fix->ident = ident;
    return fix;
}

// The strip's active waypoint names an entry (cut to the strip's eight
// characters) of a route known whole; if none, the route changed on pages
// not shown since (a plan recalled, a procedure chosen).
bool RouteReader::known_route_stale() const {
    if (!complete_ || last_active_.empty()) return false;
    return std::none_of(planned_.begin(), planned_.end(), [&](const std::string& entry) {
        return entry == last_active_ || (last_active_.size() == MINI_IDENT_CHARS && entry.rfind(last_active_, 0) == 0);
    });
}

json RouteReader::route_json() {
    if (planned_changed_) {
        planned_changed_ = false;
        planned_fixes_.clear();
        auto nav = nav_.current();
        std::optional<Fix> before;
        for (size_t i = 0; i < planned_.size(); ++i) {
            std::optional<Fix> fix = place_of(i, before, *nav);
            if (!fix) continue;
            planned_fixes_.push_back(*fix);
            before = fix;
        }
    }
    auto fix_json = [](const Fix& f) { return json{{"ident", f.ident}, {"lat", f.lat_deg}, {"lon", f.lon_deg}}; };
    json route{{"waypoints", json::array()}, {"planned", json::array()}, {"active", last_active_}};
    if (departure_) route["departure"] = fix_json(*departure_);
    if (destination_) route["destination"] = fix_json(*destination_);
    for (const auto& w : learned_waypoints_) route["waypoints"].push_back(fix_json(w));
    // A stale route is not drawn: the airports and the active waypoints seen
    // stand in for it until its pages are shown again.
    if (!known_route_stale())
        for (const auto& w : planned_fixes_) route["planned"].push_back(fix_json(w));
    return route;
}

} // namespace panelhost::server
