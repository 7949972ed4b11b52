// Reading, checking and replaying a saved session; see session_replay.h.
#include "panelhost/server/session_replay.h"

#include "panelhost/core/module_loader.h"
#include "panelhost/scenario/expectations.h"
#include "panelhost/scenario/scenario.h"
#include "panelhost/scenario/script_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>

namespace fs = std::filesystem;
using nlohmann::json;

namespace panelhost::server {

namespace {

// Frames a tick plays at most: a replay that cannot keep its pace goes
// slower rather than stalling the cockpit's answers.
constexpr int MAX_REPLAY_FRAMES_PER_TICK = 500;
// Real time a tick may make up for (as the cockpit's own ticks).
constexpr double MAX_TICK_REAL_S = 0.25;
// Failures published at most (the count goes on).
constexpr size_t MAX_FAILURES_KEPT = 100;
// A word shown in a refusal is cut to this.
constexpr size_t SHOWN_WORD_CHARS = 24;

using Kind = SessionStep::Kind;

// The runner's lines a session may hold, and what the replay does with them.
const std::map<std::string, Kind>& session_lines() {
    // A name maps to what the replay does with it. tempdir and print are checked but do nothing at
    // replay. Script commands missing here, unless they are aircraft rows, are refused in
    // read_line.
    static const std::map<std::string, Kind> lines = {
        {"tempdir", Kind::Nothing},       {"print", Kind::Nothing},         {"write", Kind::Write},
        {"remove", Kind::Remove},         {"load", Kind::Load},             {"unload", Kind::Unload},
        {"gauge", Kind::Gauge},           {"press", Kind::Press},           {"click", Kind::Click},
        {"expect text", Kind::Expect},    {"expect contains", Kind::Expect}, {"expect colour", Kind::Expect},
        {"expect color", Kind::Expect},   {"expect hidden", Kind::Expect},  {"expect visible", Kind::Expect},
        {"expect icon", Kind::Expect},    {"expect needle", Kind::Expect},
    };
    return lines;
}

// The aircraft's rows a session may not hold: they run frames of their own
// pace, read the whole run's event log (the cockpit keeps none), or write
// files.
bool aircraft_row_refused(const std::string& name) {
    // rfind(prefix, 0) == 0 is a prefix test, so every "fly until ..." row is refused; "fly
    // frames" is not refused.
    return name == "fly" || name.rfind("fly until", 0) == 0 || name == "flightlog" || name == "expect event-count";
}

// The element kind an expectation looks at; Unknown: any.
ElementKind kind_expected(const std::string& what) {
    // hidden and visible accept any element, and every other expectation (text, contains, colour,
    // color) wants a String element.
    if (what == "icon") return ElementKind::Icon;
    if (what == "needle") return ElementKind::Needle;
    if (what == "hidden" || what == "visible") return ElementKind::Unknown;
    return ElementKind::String;
}

// Keeps the first 24 characters, turns anything outside printable ASCII into '?', and adds "..."
// when the word was cut. For example, a 30-character word shows as 24 characters plus "...".
std::string shown(const std::string& word) {
    std::string s;
    for (char c : word.substr(0, SHOWN_WORD_CHARS)) s += c >= 0x20 && c < 0x7f ? c : '?';
    return word.size() > SHOWN_WORD_CHARS ? s + "..." : s;
}

// The longest command name of the tables the words start with.
const ScriptCommandInfo* find_info(const std::vector<ScriptCommandInfo>& infos, const std::vector<std::string>& words,
                                   size_t& name_words) {
    // The entry with the largest name_match count wins. On equal counts the earlier entry stays,
    // because the comparison is strict. With no match at all it returns nullptr and name_words
    // stays 0.
    const ScriptCommandInfo* best = nullptr;
    name_words = 0;
    for (const auto& info : infos) {
        const size_t n = name_match(info.name, words);
        if (n > name_words) {
            best = &info;
            name_words = n;
        }
    }
    return best;
}

std::string usage_text(const ScriptCommandInfo& info) {
    std::string u = "usage: ";
    // Forms are joined by " | " after "usage: ".
    for (size_t i = 0; i < info.forms.size(); ++i) u += (i ? " | " : "") + info.forms[i];
    return u;
}

// What the reader keeps track of while it checks a session.
struct Reading {
    // gauges is held by reference: the caller's vector must outlive the reading, and loaded and
    // current point into it.
    explicit Reading(const std::vector<GaugeInfo>& g) : gauges(g) {}
    const std::vector<GaugeInfo>& gauges;
    std::vector<const GaugeInfo*> loaded;
    const GaugeInfo* current = nullptr;
    std::set<std::string> files;                 // in the folder now
    int64_t frames = 0;
    // The aircraft's lines are tried on an aircraft of their own, on a host
    // without gauges: the very code `panelhost run` runs refuses them.
    Host scratch;
    FlightCommands flight;
    std::ostringstream sink;

    ScriptAccess access() {
        // The scratch aircraft's output goes to sink and its expectations are ignored. Any wait
        // for a gauge text throws, because no gauges run here.
        return ScriptAccess{scratch, sink, [](bool, const std::string&, const std::string&) {},
                            [](const std::string&) -> std::string {
                                throw HostError("the replay does not wait for a text (fly until)");
                            }};
    }

    // A loaded gauge can be named either by its gauge name or by its module.
    const GaugeInfo* loaded_gauge(const std::string& name) const {
        for (const GaugeInfo* g : loaded)
            if (g->gauge == name || g->module == name) return g;
        return nullptr;
    }

    void need_gauge() const {
        if (!current) throw HostError("no gauge loaded");
    }

    // The gauges read their databases once they run.
    void need_databases() const {
        // Presence comes from the write and remove lines read so far. That means the databases
        // must be written earlier in the session than any press, click or fly frames.
        for (const char* f : {"navdata.fmc", "airdata.fmc"})
            if (!files.count(f))
                throw HostError(std::string("the session does not carry ") + f +
                                ", which the gauges read (write " + f + " <<END before this line)");
    }
};

bool session_file(const std::string& name) {
    return std::any_of(std::begin(SESSION_FILES), std::end(SESSION_FILES), [&](const char* f) { return name == f; });
}

// One line, checked; the step it makes. Throws HostError with the fault.
SessionStep read_line(ScriptSourceLine& source, Reading& r) {
    // The command table is built once. args counts the words after the matched name, and the
    // here-document and argument-count checks come before anything specific to the command.
    static const std::vector<ScriptCommandInfo> infos = scenario_commands();
    SessionStep step;
    step.line = source.number;
    const std::vector<std::string>& words = source.words;
    size_t name_words = 0;
    const ScriptCommandInfo* info = find_info(infos, words, name_words);
    if (!info) throw HostError("unknown command " + shown(words[0]) + ": not a scenario script");
    const int args = static_cast<int>(words.size() - name_words);
    if (source.here_document && !info->takes_text) throw HostError(info->name + " takes no here-document");
    if (args < info->min_args || args > info->max_args) throw HostError(usage_text(*info));
    step.words = ScriptLine{words, name_words, source.here_document, {}, usage_text(*info)};
    const ScriptLine& l = step.words;

    // The aircraft's lines.
    size_t flight_words = 0;
    // The line counts as an aircraft row only when the flight table's match covers exactly as many
    // words as the script table's match.
    if (const auto* row = find_command(FlightCommands::commands(), words, flight_words);
        row && flight_words == name_words) {
        if (aircraft_row_refused(row->name))
            throw HostError(std::string(row->name) + ": not a line of a saved session (its frames are fly frames N SECONDS)");
        step.row = row;
        if (std::string(row->name) == "fly frames") {
            if (!r.flight.aircraft()) throw HostError("no aircraft: place it first (aircraft airborne|ground ...)");
            r.need_databases();
            step.kind = Kind::Frames;
            step.count = whole_number(l.arg(0));
            step.seconds = number(l.arg(1));
            // !(seconds >= 0) also rejects NaN, which fails every comparison.
            if (step.count < 0 || !(step.seconds >= 0)) throw HostError("fly frames needs N >= 0 and SECONDS >= 0");
            // The total is kept in int64_t, so adding one more run cannot overflow before it is
            // compared with the int32 maximum.
            r.frames += step.count;
            if (r.frames > std::numeric_limits<int32_t>::max())
                throw HostError("the session runs more frames than a run counts");
            return step;
        }
        step.kind = Kind::Aircraft;
        // The row runs on the scratch aircraft, so its own checks refuse bad lines, and later
        // lines see its placement (fly frames needs an aircraft).
        row->run(r.flight, r.access(), l);
        return step;
    }

    auto kind = session_lines().find(info->name);
    if (kind == session_lines().end()) {
        if (info->name == "copy" || info->name == "include" || info->name == "cd")
            throw HostError(info->name + " " + shown(args ? l.arg(0) : "") +
                            ": the session must carry its files (write FILE <<END), not refer to files beside it");
        throw HostError(info->name + ": not a line of a saved session");
    }
    step.kind = kind->second;
    switch (step.kind) {
    case Kind::Write: {
        if (!session_file(l.arg(0)))
            throw HostError("write " + shown(l.arg(0)) + ": a session writes only the gauge's databases, the airway "
                            "file and the plan library");
        if (!l.text) throw HostError(l.usage);
        std::string bytes = *l.text;
        // Two arguments are allowed only with crlf or base64. crlf restores the CRs, and base64 is
        // decoded. The final bytes are stored in the step, so the replay writes exactly what was
        // checked here.
        if (args == 2 && l.arg(1) == "crlf") {
            bytes = with_crlf(bytes);
        } else if (args == 2 && l.arg(1) == "base64") {
            auto decoded = decode_base64(bytes);
            if (!decoded) throw HostError("write " + l.arg(0) + ": the text is not base64");
            bytes = std::move(*decoded);
        } else if (args == 2) {
            throw HostError(l.usage);
        }
        step.bytes = std::move(bytes);
        r.files.insert(l.arg(0));
        break;
    }
    case Kind::Remove:
        if (!session_file(l.arg(0)))
            throw HostError("remove " + shown(l.arg(0)) + ": a session removes only the files it writes");
        r.files.erase(l.arg(0));
        break;
    case Kind::Load: {
        // One argument only. A trailing .so, .gau or .wasm is stripped when the name is longer
        // than it ("nav.so" becomes "nav"). The rest must be a module of this cockpit that is not
        // already loaded, and it becomes the current gauge.
        if (args != 1) throw HostError("load " + shown(l.arg(0)) + ": a session loads the cockpit's gauges by name only");
        std::string module = l.arg(0);
        for (const char* ext : {".so", ".gau", ".wasm"})
            if (module.size() > std::strlen(ext) && module.compare(module.size() - std::strlen(ext), std::string::npos, ext) == 0)
                module.resize(module.size() - std::strlen(ext));
        auto g = std::find_if(r.gauges.begin(), r.gauges.end(), [&](const GaugeInfo& i) { return i.module == module; });
        if (g == r.gauges.end()) {
            std::string known;
            for (const GaugeInfo& i : r.gauges) known += (known.empty() ? "" : ", ") + i.module;
            throw HostError("module " + shown(l.arg(0)) + " is not one this cockpit carries (" + known + ")");
        }
        if (r.loaded_gauge(g->module)) throw HostError(g->module + " is loaded already");
        r.loaded.push_back(&*g);
        r.current = &*g;
        break;
    }
    case Kind::Unload:
    case Kind::Gauge: {
        // `unload` alone unloads the current gauge.
        const GaugeInfo* g = args ? r.loaded_gauge(l.arg(0)) : r.current;
        if (!g) throw HostError(args ? "no loaded gauge " + shown(l.arg(0)) : std::string("no gauge loaded"));
        if (step.kind == Kind::Gauge) {
            r.current = g;
        } else {
            r.loaded.erase(std::find(r.loaded.begin(), r.loaded.end(), g));
            r.current = r.loaded.empty() ? nullptr : r.loaded.back();
        }
        break;
    }
    case Kind::Press:
        r.need_gauge();
        r.need_databases();
        // Every pressed key must be one of the current gauge's key names.
        for (size_t i = 0; i < l.args(); ++i)
            if (std::find(r.current->keys.begin(), r.current->keys.end(), l.arg(i)) == r.current->keys.end())
                throw HostError(r.current->gauge + " has no key " + shown(l.arg(i)));
        break;
    case Kind::Click:
        r.need_gauge();
        r.need_databases();
        // The coordinates are only checked to be whole numbers; where they land is left to the
        // replay.
        whole_number(l.arg(0));
        whole_number(l.arg(1));
        break;
    case Kind::Expect: {
        r.need_gauge();
        const std::string& element = l.arg(0);
        int index = -1;
        // An element is named first; otherwise it is a non-negative whole-number index that must
        // be below the gauge's element count. words[1] is the expectation's second word, such as
        // "colour".
        if (auto named = r.current->names.find(element); named != r.current->names.end()) index = named->second;
        else if (auto n = parse_number(element); n && *n == std::floor(*n) && *n >= 0) index = static_cast<int>(*n);
        if (index < 0 || index >= static_cast<int>(r.current->kinds.size()))
            throw HostError(r.current->gauge + " has no element " + shown(element));
        const ElementKind want = kind_expected(words[1]);
        if (want != ElementKind::Unknown && r.current->kinds[static_cast<size_t>(index)] != want)
            throw HostError(shown(element) + " is not a " + kind_name(want) + " element");
        // The remaining arguments are parsed only so that a bad number fails now rather than
        // during the replay.
        if (words[1] == "colour" || words[1] == "color") unsigned_32(l.arg(1));
        if (words[1] == "icon") whole_number(l.arg(1));
        if (words[1] == "needle")
            for (size_t i = 1; i < l.args(); ++i) number(l.arg(i));
        break;
    }
    default:
        break;
    }
    return step;
}

} // namespace

GaugeInfo gauge_info(const Gauge& g) {
    // A snapshot of a gauge for checking sessions: its module, name and keys, the kind of each
    // element in order, and an index for every named element.
    GaugeInfo info{g.module_name(), g.gauge_name(), g.key_names(), {}, {}};
    for (const ElementView& v : g.elements()) {
        info.kinds.push_back(v.kind);
        std::string name = g.element_name(v.index);
        if (!name.empty()) info.names[name] = v.index;
    }
    return info;
}

SessionScript read_session(const std::string& name, std::string_view text, const std::vector<GaugeInfo>& gauges) {
    auto fail = [&](int line, const std::string& fault) -> SessionError {
        return SessionError(name + ":" + std::to_string(line) + ": " + fault);
    };
    if (text.size() > MAX_SESSION_BYTES)
        throw SessionError(name + ": larger than a session may be (" + std::to_string(MAX_SESSION_BYTES >> 20) + " MiB)");
    if (size_t nul = text.find('\0'); nul != std::string_view::npos)
        throw fail(static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(nul), '\n')) + 1,
                   "not a scenario script (it holds NUL bytes)");
    SessionScript script;
    script.name = name;
    auto reading = std::make_unique<Reading>(gauges);
    Reading& r = *reading;
    ScriptReader reader;
    reader.open_text(text);
    for (ScriptSourceLine line;;) {
        try {
            if (!reader.next(line)) break;
        } catch (const HostError& e) {
            // Faults from the reader and from read_line both become SessionError "NAME:LINE:
            // fault", which is the text the replay route answers with 400.
            throw fail(reader.line_number(), e.what());
        }
        try {
            script.steps.push_back(read_line(line, r));
        } catch (const HostError& e) {
            throw fail(line.number, e.what());
        }
        script.last_line = line.number;
    }
    if (std::none_of(script.steps.begin(), script.steps.end(), [](const SessionStep& s) { return s.kind == Kind::Load; }))
        throw fail(std::max(script.last_line, 1), "no gauge is loaded: not a saved session of the cockpit");
    script.frames = static_cast<uint64_t>(r.frames);
    return script;
}

// ---------------------------------------------------------------------------
// The replay

namespace {

// The session's aircraft as the cockpit shows it.
class ReplayAircraft final : public CockpitAircraft {
public:
    // Shows the replay's own aircraft to the cockpit. Departure and rate changes are ignored, and
    // parking or placing throws while the session replays.
    explicit ReplayAircraft(FlightCommands& flight) : flight_(flight) {}
    void set_departure(double, double, double) override {}
    void park() override { throw std::runtime_error("a session is replaying: it places the aircraft"); }
    void place_airborne() override { park(); }
    void set_rate(int) override {}
    void set_frame_seconds(double seconds) override {
        if (FlightLink* link = flight_.made_link()) link->set_frame_seconds(seconds);
    }
    AircraftView state() const override {
        if (const Aircraft* a = flight_.aircraft()) return view_of(*a);
        AircraftView none;
        none.phase = "Not placed";
        none.link.text = "the session's aircraft";
        return none;
    }
    std::string clock_text() const override {
        const Aircraft* a = flight_.aircraft();
        return a ? clock_text_of(*a) : "00:00:00";
    }

private:
    FlightCommands& flight_;
};

} // namespace

// At least one tick per second: 20 ticks per second gives tick_s_ = 0.05, and 0 gives 1 s.
SessionReplay::SessionReplay(SessionScript script, fs::path folder, std::string gauge_dir, int ticks_per_second)
    : script_(std::move(script)), folder_(std::move(folder)), gauge_dir_(std::move(gauge_dir)),
      tick_s_(1.0 / std::max(1, ticks_per_second)) {}

SessionReplay::~SessionReplay() = default;

std::unique_ptr<CockpitAircraft> SessionReplay::aircraft() { return std::make_unique<ReplayAircraft>(flight_); }

ScriptAccess SessionReplay::access(Cockpit& cockpit) {
    // Expectations of the aircraft's rows go to expect(). A wait for a text reads the current
    // gauge's String element.
    return ScriptAccess{cockpit.host, sink_,
                        [this](bool holds, const std::string& expected, const std::string& got) {
                            expect(holds, expected, got);
                        },
                        [this](const std::string& element) {
                            if (!current_) throw HostError("no gauge loaded");
                            return element_of_kind(*current_, element, ElementKind::String).text;
                        }};
}

void SessionReplay::expect(bool holds, const std::string& expected, const std::string& got) {
    // Every check is counted. A failure is tagged with the line of the step being run (at_), and
    // past 100 kept failures the rest are only counted.
    ++expectations_;
    if (holds) return;
    const std::string where = script_.name + ":" + std::to_string(script_.steps[at_].line);
    if (failures_.size() < MAX_FAILURES_KEPT) failures_.push_back(where + ": expected " + expected + ", got " + got);
    else ++failures_dropped_;
}

// Real seconds of the original session a frame stood for: a frame of
// flight its simulated time over the rate it was flown at; a frame of no
// time a tick of its own while paused, nothing after a command.
double SessionReplay::frame_cost_s(double seconds_each) {
    const Aircraft* a = flight_.aircraft();
    // A frame of 0.05 s flown at rate 4 cost 0.0125 real seconds. The rate is floored at 1e-9 so
    // it never divides by zero, and with no aircraft the rate is taken as 1.
    if (seconds_each > 0) return seconds_each / std::max(a ? a->settings().time_rate : 1.0, 1e-9);
    // A paused zero-time frame costs one tick. Any other zero-time frame costs nothing, so it
    // never waits for budget.
    return a && a->paused() ? tick_s_ : 0.0;
}

void SessionReplay::run_step(const SessionStep& step, Cockpit& c) {
    const ScriptLine& l = step.words;
    // Frames steps are run by advance itself, which paces them, and Nothing steps have no effect.
    switch (step.kind) {
    case Kind::Nothing:
    case Kind::Frames:
        break;
    case Kind::Write: {
        // Binary and truncating, so the file holds exactly the step's bytes. The cockpit is told
        // of the change once the write has succeeded.
        std::ofstream out(folder_ / l.arg(0), std::ios::binary | std::ios::trunc);
        out << step.bytes;
        out.flush();
        if (!out) throw HostError("cannot write " + l.arg(0));
        c.files_changed();
        break;
    }
    case Kind::Remove:
        fs::remove(folder_ / l.arg(0));
        c.files_changed();
        break;
    case Kind::Load:
        // The current gauge becomes the one just loaded, resolved through the gauge directory and
        // the session folder.
        current_ = &c.host.load(resolve_module(l.arg(0), gauge_dir_, folder_.string()));
        c.gauges_changed();
        break;
    case Kind::Unload: {
        Gauge* g = l.args() ? c.host.find(l.arg(0)) : current_;
        if (!g) throw HostError("no loaded gauge " + (l.args() ? l.arg(0) : std::string()));
        c.host.unload(*g);
        auto left = c.host.gauges();
        current_ = left.empty() ? nullptr : left.back();
        c.gauges_changed();
        break;
    }
    case Kind::Gauge:
        current_ = c.host.find(l.arg(0));
        if (!current_) throw HostError("no loaded gauge " + l.arg(0));
        break;
    case Kind::Press:
        for (size_t i = 0; i < l.args(); ++i) {
            auto area = current_->area_index(l.arg(i));
            if (!area) throw HostError(current_->gauge_name() + " has no key " + l.arg(i));
            ClickResult r = current_->press(*area);
            // Only the gauge named "HOV.FMC" reports its keys to the cockpit.
            if (current_->gauge_name() == "HOV.FMC") c.key_taken(l.arg(i), r);
        }
        break;
    case Kind::Click: {
        ClickResult r = current_->click(whole_number(l.arg(0)), whole_number(l.arg(1)));
        const auto& keys = current_->key_names();
        // A click is reported only when it landed on a key area whose index is among the key
        // names.
        if (current_->gauge_name() == "HOV.FMC" && r.area >= 0 && r.area < static_cast<int>(keys.size()))
            c.key_taken(keys[static_cast<size_t>(r.area)], r);
        break;
    }
    case Kind::Aircraft:
        step.row->run(flight_, access(c), l);
        break;
    case Kind::Expect: {
        if (!current_) throw HostError("no gauge loaded");
        const ElementCheck check = check_element(*current_, l);
        expect(check.holds, check.expected, check.got);
        break;
    }
    }
}

void SessionReplay::advance(double real_seconds, Cockpit& c) {
    if (done_ || paused_) return;
    // Real time, scaled by speed, builds up budget, capped at 0.25 s times speed, so a late tick
    // cannot release a burst.
    budget_s_ = std::min(budget_s_ + real_seconds * speed_, MAX_TICK_REAL_S * speed_);
    int frames_this_tick = 0;
    try {
        while (at_ < script_.steps.size()) {
            const SessionStep& step = script_.steps[at_];
            // Steps other than frames run at once, so several commands in a row can all run within
            // one tick.
            if (step.kind != Kind::Frames) {
                run_step(step, c);
                ++at_;
                continue;
            }
            const double cost = frame_cost_s(step.seconds);
            int n = step.count - frames_into_step_;
            // At speed 1 with a 0.05 s tick and a cost of 0.0125, floor(0.05 / 0.0125) gives 4
            // frames. The 1e-9 keeps a quotient of 3.9999999 at 4. Zero-cost frames are limited
            // only by the per-tick cap.
            if (cost > 0) n = std::min<double>(n, std::floor(budget_s_ / cost + 1e-9));
            n = std::min(n, MAX_REPLAY_FRAMES_PER_TICK - frames_this_tick);
            if (n > 0) {
                c.frames(n, step.seconds);
                budget_s_ -= n * cost;
                frames_this_tick += n;
                frames_into_step_ += n;
                frames_run_ += static_cast<uint64_t>(n);
            }
            // Leftover budget is kept for the next tick, and done_ stays false.
            if (frames_into_step_ < step.count) return;   // the rest at the next ticks
            frames_into_step_ = 0;
            ++at_;
        }
    } catch (const std::exception& e) {
        // at_ still points at the step that threw, because it only advances after a step succeeds.
        // The error ends the replay.
        error_ = script_.name + ":" + std::to_string(script_.steps[at_].line) + ": error: " + e.what();
    }
    done_ = true;
}

json SessionReplay::status() const {
    // While running, "line" is the current step's line, clamped to the last step. Once done, it is
    // the last line read.
    const size_t shown_step = std::min(at_, script_.steps.empty() ? 0 : script_.steps.size() - 1);
    json failed_lines = failures_;
    return {{"file", script_.name},
            {"line", done_ ? script_.last_line : script_.steps.empty() ? 0 : script_.steps[shown_step].line},
            {"lines", script_.last_line},
            {"frame", frames_run_},
            {"frames", script_.frames},
            {"speed", speed_},
            {"paused", paused_},
            {"done", done_},
            {"expectations", expectations_},
            {"failed", failures()},
            {"failures", failed_lines},
            {"error", error_}};
}

} // namespace panelhost::server
