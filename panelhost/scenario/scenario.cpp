// The scenario runner: plays a script's lines (script_reader.h) as commands
// of its table below and of the simulated aircraft's
// (aircraft/flight_commands.cpp), against one panel host.
//
// Relative paths in a command are taken from the folder of the file holding
// that command (an included file has its own folder); files the gauges read
// and write are in the working directory set by `cd` or `tempdir`.
#include "panelhost/scenario/scenario.h"

#include "panelhost/aircraft/flight_commands.h"
#ifdef PANELHOST_WITH_FLIGHTGEAR
#include "panelhost/flightgear/commands.h"
#endif
#include "panelhost/core/module_loader.h"
#include "panelhost/scenario/command_table.h"
#include "panelhost/scenario/expectations.h"

#ifdef PANELHOST_SCENARIO_WITH_PLANS
#include "flightplan/flightplan.h"
#include "fmc/route/plan_library.h"
#endif
#include "panelhost/scenario/script_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace panelhost {

namespace fs = std::filesystem;

namespace {

// The main script plays at depth 0, so at most this many nested includes are allowed; past that
// the run stops with an error, which also ends a file that includes itself.
constexpr int MAX_INCLUDE_DEPTH = 16;

// Thrown by error() and play(); run() prints the message once and returns SCENARIO_ERROR, putting
// the script path in front only when located is false.
struct ScriptError {
    std::string message;
    bool located = false;      // message already starts with FILE:LINE
};

// Holds one run's state: the host, the aircraft commands bound to it, the current gauge and its
// aliases, the last click, which logged key events are matched, and the counts that decide the
// exit code.
class Runner {
public:
    // The frame watch hands the watcher the host and flight_.aircraft() after each frame; the
    // lambda keeps a pointer to this runner, which owns the host that calls it.
    Runner(const ScenarioOptions& options, std::ostream& out) : options_(options), out_(out) {
        if (options.bitmap_factory) host_.set_bitmap_source_factory(options.bitmap_factory);
        if (!options.flight_log.empty()) flight_.log_every_flight_to(options.flight_log);
        if (options.watcher)
            host_.set_frame_watch([this] { options_.watcher->frame(host_, flight_.aircraft()); });
    }

    // Gauges go from the back of the host's list, so the last loaded is unloaded first; the
    // working directory goes back to the start before the temporary folders are removed, since it
    // may be one of them. Errors here are dropped through ec.
    ~Runner() {
        // Gauges first (kill may still write files), then the folders.
        while (!host_.gauges().empty()) host_.unload(*host_.gauges().back());
        std::error_code ec;
        fs::current_path(start_dir_, ec);
        for (const auto& d : temp_dirs_) fs::remove_all(d, ec);
    }

    // The script plays from its own folder, so file paths used before any cd or tempdir are taken
    // from there. The watcher is finished on both paths, and one that fails turns a run whose
    // expectations all held into SCENARIO_ERROR. The summary line is printed only when the script
    // played to its end.
    int run(const std::string& path) {
        std::error_code ec;
        start_dir_ = fs::current_path(ec);
        try {
            fs::path p = fs::absolute(path);
            fs::current_path(p.parent_path());
            play(path, p, 0);
        } catch (const ScriptError& e) {
            out_ << (e.located ? "" : path + ": error: ") << e.message << std::endl;
            finish_watching(path);
            return SCENARIO_ERROR;
        }
        out_ << path << ": " << expectations_ << " expectations, " << failures_ << " failed" << std::endl;
        if (!finish_watching(path)) return SCENARIO_ERROR;
        return failures_ ? SCENARIO_FAILED : SCENARIO_PASSED;
    }

    using Handler = void (*)(Runner& r, const ScriptLine& line);
    static std::span<const ScriptCommand<Handler>> commands();

private:
    static const ScriptCommand<Handler> COMMANDS[];

    // Before each line runs, where_ becomes NAME:LINE with the name as the script wrote it, so
    // failures and errors from that line point there. The catch blocks turn host and filesystem
    // exceptions into located ScriptErrors; one already located, from a deeper include, passes up
    // unchanged so the innermost file and line are reported.
    void play(const std::string& shown_name, const fs::path& file, int depth) {
        if (depth > MAX_INCLUDE_DEPTH) error("includes nested too deep");
        ScriptReader reader;
        if (!reader.open(file)) error("cannot read the script " + shown_name);
        const fs::path dir = file.parent_path();
        for (ScriptSourceLine line;;) {
            try {
                // A reader error (unterminated quote or here-document) comes before any line
                // exists, so it is placed with the reader's own line number.
                if (!reader.next(line)) break;
            } catch (const HostError& e) {
                throw ScriptError{shown_name + ":" + std::to_string(reader.line_number()) + ": error: " + e.what(),
                                  true};
            }
            where_ = shown_name + ":" + std::to_string(line.number);
            depth_ = depth;
            if (options_.verbose) out_ << "> " << line.text << std::endl;
            try {
                // name_words and usage stay empty until check_words knows the row; dir is this
                // file's folder, which handlers use for relative paths.
                command(ScriptLine{std::move(line.words), 0, std::move(line.here_document), dir, ""});
            } catch (const HostError& e) {
                throw ScriptError{where_ + ": error: " + e.what(), true};
            } catch (const fs::filesystem_error& e) {
                throw ScriptError{where_ + ": error: " + e.what(), true};
            } catch (const ScriptError& e) {
                if (e.located) throw;
                throw ScriptError{where_ + ": error: " + e.message, true};
            }
        }
    }

    // Finds the line's command among the runner's and the aircraft's, checks
    // its words against the row, and runs it.
    void command(ScriptLine line) {
        const auto own = commands();
        const auto flight = FlightCommands::commands();
#ifdef PANELHOST_WITH_FLIGHTGEAR
        const auto fg = flightgear::Commands::commands();
        if (std::string unknown = unknown_command(line.words, own, flight, fg); !unknown.empty()) error(unknown);
        size_t fg_words = 0;
        // A FlightGear row is taken before the other two tables, whatever they match.
        if (const auto* fg_row = find_command(fg, line.words, fg_words)) {
            check_words(*fg_row, line, fg_words);
            // FlightGear keeps its files where the run started, not in the
            // script's data folders.
            flightgear_.set_run_dir((start_dir_ / "flightgear-run").string());
            flightgear_.run(*fg_row, script_access(), line);
            return;
        }
#else
        if (std::string unknown = unknown_command(line.words, own, flight); !unknown.empty()) error(unknown);
#endif
        size_t own_words = 0, flight_words = 0;
        const auto* row = find_command(own, line.words, own_words);
        const auto* flight_row = find_command(flight, line.words, flight_words);
        // The longer name wins: when the aircraft's row matches more words than the runner's, the
        // aircraft runs the line; otherwise the runner's row is used.
        if (flight_words > own_words) {
            check_words(*flight_row, line, flight_words);
            flight_.run(*flight_row, script_access(), line);
        } else {
            check_words(*row, line, own_words);
            row->run(*this, line);
        }
    }

    // Records how many leading words are the name, so args() and arg() count from the first word
    // after it, and the usage text handlers report on bad arguments; then rejects a here-document
    // the row does not take and an argument count outside the row's min and max.
    template <class H>
    void check_words(const ScriptCommand<H>& row, ScriptLine& line, size_t name_words) {
        line.name_words = name_words;
        line.usage = usage_of(row);
        if (line.text && !row.takes_text) error(std::string(row.name) + " takes no here-document");
        const int args = static_cast<int>(line.args());
        if (args < row.min_args || args > row.max_args) error(line.usage);
    }

    // Unlocated: play() adds the FILE:LINE of the line being played.
    [[noreturn]] void error(const std::string& message) { throw ScriptError{message}; }

    // The watcher writes what it kept, from the folder the run started in
    // (its file names are taken from there).
    bool finish_watching(const std::string& path) {
        if (!options_.watcher) return true;
        std::error_code ec;
        fs::current_path(start_dir_, ec);
        // A watcher that throws has its reason printed and makes this return false.
        try {
            options_.watcher->finish();
            return true;
        } catch (const std::exception& e) {
            out_ << path << ": error: " << e.what() << std::endl;
            return false;
        }
    }

    // current_ is null before the first load and after the last gauge is unloaded; commands
    // needing a gauge stop the run then.
    Gauge& gauge() {
        if (!current_) error("no gauge loaded");
        return *current_;
    }

    ElementView view_of_kind(const std::string& name, ElementKind kind) {
        return element_of_kind(gauge(), name, kind);
    }

    // Every check counts, held or not; only a failure prints, with where_, and any failure makes
    // the run SCENARIO_FAILED.
    void expect(bool holds, const std::string& expected, const std::string& got) {
        ++expectations_;
        if (holds) return;
        ++failures_;
        out_ << where_ << ": expected " << expected << ", got " << got << std::endl;
    }

    // Keys are names given to mouse areas by keymap; the index must also lie within the areas the
    // gauge registered. The press replaces last_click_, so expect result sees the last key
    // pressed.
    void press_key(const std::string& key) {
        Gauge& g = gauge();
        auto index = g.area_index(key);
        if (!index) error(g.gauge_name() + " has no key " + key);
        if (*index >= static_cast<int>(g.mouse_areas().size()))
            error(g.gauge_name() + " has no mouse area for key " + key);
        last_click_ = g.press(*index);
    }

    // matched_ runs parallel to the host's key event log; growing it to the log's size keeps marks
    // already made and adds new events as unmatched.
    std::vector<bool>& matched() {
        matched_.resize(host_.events().size(), false);
        return matched_;
    }

    std::string event_text(const KeyEvent& e) {
        return hex(e.id) + " value " + std::to_string(e.value) + " from " + e.gauge + " in frame " +
               std::to_string(e.frame);
    }

    // Joins the unmatched events with "; ", or gives none when all are matched.
    std::string unmatched_events() {
        std::string s;
        auto& m = matched();
        for (size_t i = 0; i < host_.events().size(); ++i)
            if (!m[i]) s += (s.empty() ? "" : "; ") + event_text(host_.events()[i]);
        return s.empty() ? "none" : s;
    }

    // The simulated aircraft's commands reach the host, the expectation count
    // and the screen through this.
    ScriptAccess script_access() {
        // Checks made by the aircraft's commands count in expectations_ and failures_ and print
        // with the same where_.
        return ScriptAccess{host_, out_,
                            [this](bool holds, const std::string& expected, const std::string& got) {
                                expect(holds, expected, got);
                            },
                            [this](const std::string& name) { return view_of_kind(name, ElementKind::String).text; }};
    }

    // Aliases are looked up before the host's names, so an alias hides a gauge of the same name.
    Gauge* find_gauge(const std::string& name) {
        auto it = aliases_.find(name);
        if (it != aliases_.end()) return it->second;
        Gauge* g = host_.find(name);
        if (!g) error("no loaded gauge " + name);
        return g;
    }

    // clock is handled apart; a name that parses as a number writes that variable by number with
    // the raw value, any other goes through set_named. The value is parsed first, so set 42 1.5
    // writes 1.5 into variable 42.
    void set_variable(const std::string& name, const std::string& value) {
        VariableStore& vars = host_.variables();
        if (name == "clock") {
            const ClockTime t = clock_time(value);
            vars.set_clock(t.hours, t.minutes, t.seconds);
            return;
        }
        double v = number(value);
        if (parse_number(name)) {
            vars.set(whole_number(name), v);
            return;
        }
        if (!set_named(vars, name, v)) error("unknown variable " + name);
    }

    // `expect text`, `expect contains`, ... (expectations.h).
    void expect_element(const ScriptLine& l) {
        const ElementCheck c = check_element(gauge(), l);
        expect(c.holds, c.expected, c.got);
    }

    // got tells why there is no result: no click at all, a click outside every area (area < 0), or
    // an area without a handler. Expecting none holds only after some click that gave no result.
    void expect_result(const std::string& want_text) {
        std::string got = !last_click_ ? "no click yet"
                          : last_click_->result ? std::to_string(*last_click_->result)
                          : last_click_->area < 0 ? "none (no area)"
                                                  : "none (area without handler)";
        if (want_text == "none") {
            expect(last_click_ && !last_click_->result, "result none", got);
            return;
        }
        int want = whole_number(want_text);
        expect(last_click_ && last_click_->result && *last_click_->result == want, "result " + std::to_string(want),
               got);
    }

    // Takes the first unmatched event in log order with that ID (and VALUE when given) and marks
    // it, so two identical events need two expect event lines. A failure lists every event still
    // unmatched.
    void expect_event(const ScriptLine& l) {
        uint32_t id = unsigned_32(l.arg(0));
        std::optional<int32_t> value;
        if (l.args() == 2) value = whole_number(l.arg(1));
        auto& m = matched();
        std::string expected = "key event " + hex(id) + (value ? " value " + std::to_string(*value) : "");
        for (size_t i = 0; i < host_.events().size(); ++i) {
            const KeyEvent& e = host_.events()[i];
            if (!m[i] && e.id == id && (!value || e.value == *value)) {
                m[i] = true;
                expect(true, expected, "");
                return;
            }
        }
        expect(false, expected, unmatched_events());
    }

    // Marks every unmatched event that fits, even when the check fails, so a later expect no event
    // does not report them again; got shows only the first.
    void expect_no_event(const ScriptLine& l) {
        std::optional<uint32_t> id;
        if (l.args() == 1) id = unsigned_32(l.arg(0));
        auto& m = matched();
        std::string got;
        for (size_t i = 0; i < host_.events().size(); ++i) {
            const KeyEvent& e = host_.events()[i];
            if (!m[i] && (!id || e.id == *id)) {
                if (got.empty()) got = event_text(e);
                m[i] = true;
            }
        }
        expect(got.empty(), std::string("no key event") + (id ? " " + hex(*id) : ""), got);
    }

    // The module is found as load finds it. A load that succeeds is undone at once and fails the
    // check; current_ is left as it was. It holds when the error message contains TEXT anywhere.
    void expect_load_error(const ScriptLine& l) {
        std::string path = resolve_module(l.arg(0), options_.gauge_dir, l.dir.string());
        const std::string expected = "load error containing " + in_quotes(l.arg(1));
        try {
            Gauge& g = host_.load(path);
            host_.unload(g);
            expect(false, expected, "a loaded gauge");
        } catch (const HostError& e) {
            std::string msg = e.what();
            expect(msg.find(l.arg(1)) != std::string::npos, expected, in_quotes(msg));
        }
    }

    // Route files into the plan library of the working directory, placed
    // from its databases, as `panelhost plan import` does.
    void import_plan(const ScriptLine& l, bool refused) {
#ifdef PANELHOST_SCENARIO_WITH_PLANS
        bool ok = false;
        // The library's bytes are kept first so a refused import can be checked to leave them
        // unchanged; ok is not looked at, so a library that does not exist yet reads the same
        // before and after.
        const std::string before = read_file(PLAN_LIBRARY_FILE, ok);
        try {
            flightplan::import_files({l.dir / l.arg(0)}, PLAN_LIBRARY_FILE, flightplan::Databases::load("."));
            if (refused) expect(false, "import refused with " + in_quotes(l.arg(1)), "the plan stored");
        } catch (const flightplan::FlightPlanError& e) {
            // An import that fails when success was wanted stops the run instead of counting as a
            // failed expectation.
            if (!refused) error(e.what());
            std::string msg = e.what();
            expect(msg.find(l.arg(1)) != std::string::npos, "import refused with " + in_quotes(l.arg(1)), in_quotes(msg));
            expect(read_file(PLAN_LIBRARY_FILE, ok) == before, "the library as it was", "a changed library");
        }
#else
        (void)refused;
        error("plan import: this build has no plan-format library (pugixml) for " + l.arg(0));
#endif
    }

    // FILE is taken in the working directory, the same-as reference in the script's folder. A
    // here-document is compared after native_text, so its lines end as the platform writes text;
    // an unreadable reference stops the run, while a missing FILE only fails the check.
    void expect_file(const ScriptLine& l) {
        const std::string& file = l.arg(0);
        bool exists = fs::exists(file);
        if (l.text) {
            if (l.args() != 1) error(l.usage);
            bool ok = false;
            std::string got = exists ? read_file(file, ok) : "";
            std::string want = native_text(*l.text);
            if (!exists) expect(false, file + " with " + in_quotes(want), "no such file");
            else expect(got == want, file + " holding " + in_quotes(want), in_quotes(got));
            return;
        }
        if (l.args() == 2 && l.arg(1) == "missing") {
            expect(!exists, file + " missing", "the file exists");
        } else if (l.args() == 2 && l.arg(1) == "exists") {
            expect(exists, file + " to exist", "no such file");
        } else if (l.args() == 3 && l.arg(1) == "same-as") {
            bool ok_ref = false, ok = false;
            const fs::path reference = l.dir / l.arg(2);
            std::string want = read_file(reference, ok_ref);
            if (!ok_ref) error("cannot read " + reference.string());
            std::string got = exists ? read_file(file, ok) : "";
            expect(exists && got == want, file + " same as " + l.arg(2),
                   exists ? in_quotes(got) : std::string("no such file"));
        } else {
            error(l.usage);
        }
    }

    const ScenarioOptions& options_;
    std::ostream& out_;
    Host host_;
    FlightCommands flight_;     // after the host: detaches from it first
#ifdef PANELHOST_WITH_FLIGHTGEAR
    flightgear::Commands flightgear_{flight_};  // after the aircraft: detaches from its link first
#endif
    // Points into the host's gauges; unload resets it to the last gauge left, or null.
    Gauge* current_ = nullptr;
    // Unload erases every alias of the gauge it removes, so none is left pointing at it.
    std::map<std::string, Gauge*> aliases_;
    std::optional<ClickResult> last_click_;
    std::vector<bool> matched_;
    std::vector<fs::path> temp_dirs_;
    fs::path start_dir_;
    std::string where_;
    int depth_ = 0;             // of includes, of the line being played
    int expectations_ = 0;
    int failures_ = 0;
};

using L = const ScriptLine&;

// The runner's commands: name, the words after it, how many (min, max), takes
// a here-document, handler, what it does. The aircraft's follow the same form
// (aircraft/flight_commands.cpp).
const ScriptCommand<Runner::Handler> Runner::COMMANDS[] = {
    // Gauges and modules
    {"load", "MODULE [as ALIAS]", 1, 3, false,
     [](Runner& r, L l) {
         // MODULE alone or MODULE as ALIAS: two words, or three without as in the middle, show the
         // usage. load left.so as L makes L an alias of the new gauge; an alias used again moves
         // to the newer gauge.
         if (l.args() == 2 || (l.args() == 3 && l.arg(1) != "as")) r.error(l.usage);
         Gauge& g = r.host_.load(resolve_module(l.arg(0), r.options_.gauge_dir, l.dir.string()));
         r.current_ = &g;
         if (l.args() == 3) r.aliases_[l.arg(2)] = &g;
     },
     "loads a module and runs its start; the loaded gauge becomes the current gauge"},
    {"gauge", "NAME", 1, 1, false, [](Runner& r, L l) { r.current_ = r.find_gauge(l.arg(0)); },
     "makes another loaded gauge current: by gauge name, module name or alias"},
    {"unload", "[NAME]", 0, 1, false,
     [](Runner& r, L l) {
         // Aliases of the gauge go before it is unloaded; the current gauge then becomes the last
         // one left in the host's list, or none.
         Gauge* g = l.args() == 1 ? r.find_gauge(l.arg(0)) : &r.gauge();
         std::erase_if(r.aliases_, [&](const auto& a) { return a.second == g; });
         r.host_.unload(*g);
         auto left = r.host_.gauges();
         r.current_ = left.empty() ? nullptr : left.back();
     },
     "runs kill and unloads the current (or named) gauge's module"},
    {"expect load-error", "MODULE \"TEXT\"", 2, 2, false, [](Runner& r, L l) { r.expect_load_error(l); },
     "loading MODULE must fail with an error message containing TEXT"},
    // Working directory and files
    {"cd", "DIR", 1, 1, false,
     [](Runner& r, L l) {
         // An absolute DIR stands for itself, since std::filesystem's / gives the right side when
         // it is absolute.
         const fs::path d = l.dir / l.arg(0);
         if (!fs::is_directory(d)) r.error("no folder " + d.string());
         fs::current_path(d);
     },
     "working directory = DIR, relative to the script's folder"},
    {"tempdir", "", 0, 0, false,
     [](Runner& r, L) {
         // An empty name means no folder was made. It is recorded before the move into it, so the
         // destructor removes it even if the run stops later.
         std::string dir = platform::make_temp_dir(fs::temp_directory_path().string());
         if (dir.empty()) r.error("cannot make a temporary folder");
         r.temp_dirs_.push_back(dir);
         fs::current_path(dir);
     },
     "working directory = a new empty temporary folder, removed at the end of the run"},
    {"copy", "SRC [DST]", 1, 2, false,
     [](Runner& r, L l) {
         // Without DST the copy keeps SRC's file name in the working directory; an existing target
         // is overwritten.
         const fs::path from = l.dir / l.arg(0);
         const fs::path to = l.args() == 2 ? fs::path(l.arg(1)) : from.filename();
         if (!fs::is_regular_file(from)) r.error("no file " + from.string());
         fs::copy_file(from, to, fs::copy_options::overwrite_existing);
     },
     "copies SRC (from the script's folder) into the working directory"},
    {"write", "FILE [crlf] <<END | FILE base64 <<END", 1, 2, true,
     [](Runner& r, L l) {
         // Each here-document line ends in \n; crlf turns each into \r\n, base64 swaps the text
         // for its decoded bytes. Binary mode keeps any other newline translation out.
         if (!l.text || (l.args() == 2 && l.arg(1) != "crlf" && l.arg(1) != "base64")) r.error(l.usage);
         std::string bytes = *l.text;
         if (l.args() == 2 && l.arg(1) == "crlf") bytes = with_crlf(bytes);
         if (l.args() == 2 && l.arg(1) == "base64") {
             auto decoded = decode_base64(bytes);
             if (!decoded) r.error("write " + l.arg(0) + ": the text is not base64");
             bytes = std::move(*decoded);
         }
         std::ofstream o(l.arg(0), std::ios::binary | std::ios::trunc);
         o << bytes;
         if (!o) r.error("cannot write " + l.arg(0));
     },
     "writes the here-document into FILE in the working directory"},
    {"remove", "FILE", 1, 1, false, [](Runner&, L l) { fs::remove(l.arg(0)); },
     "deletes FILE in the working directory if it exists"},
    {"expect file", "FILE <<END | FILE same-as SRC | FILE missing | FILE exists", 1, 3, true,
     [](Runner& r, L l) { r.expect_file(l); }, "FILE in the working directory holds that, or is missing, or exists"},
    {"include", "FILE", 1, 1, false,
     [](Runner& r, L l) {
         // play() overwrites where_ for every line of the included file, so it is saved and put
         // back for the lines after the include; the included file's own folder becomes dir for
         // its lines.
         const std::string saved = r.where_;
         r.play(l.arg(0), l.dir / l.arg(0), r.depth_ + 1);
         r.where_ = saved;
     },
     "plays FILE (from this script's folder) here"},
    {"plan import", "FILE", 1, 1, false, [](Runner& r, L l) { r.import_plan(l, false); },
     "stores the route file FILE (relative to the script's folder) in the working directory's plan library"},
    {"expect plan-import-error", "FILE \"TEXT\"", 2, 2, false, [](Runner& r, L l) { r.import_plan(l, true); },
     "importing FILE must be refused with a message containing TEXT, the library unchanged"},
    // Simulator variables and time
    {"set", "VAR VALUE", 2, 2, false, [](Runner& r, L l) { r.set_variable(l.arg(0), l.arg(1)); },
     "writes a variable of the host's store: by number (raw) or by name (human units)"},
    {"frames", "N", 1, 1, false,
     [](Runner& r, L l) {
         const int n = whole_number(l.arg(0));
         if (n < 0) r.error("frames N needs N >= 0");
         r.host_.frames(n);
     },
     "runs N frames; the clock stands still"},
    {"seconds", "N", 1, 1, false,
     [](Runner& r, L l) {
         // Each second moves the clock first, then runs FRAMES_PER_SECOND frames; seconds 2 gives
         // two such steps.
         const int n = whole_number(l.arg(0));
         if (n < 0) r.error("seconds N needs N >= 0");
         for (int i = 0; i < n; ++i) {
             r.host_.advance_clock(1);
             r.host_.frames(FRAMES_PER_SECOND);
         }
     },
     "N times: the clock on by one second, then a second of frames"},
    // Mouse
    {"click", "X Y", 2, 2, false,
     [](Runner& r, L l) { r.last_click_ = r.gauge().click(whole_number(l.arg(0)), whole_number(l.arg(1))); },
     "clicks gauge pixel (X, Y)"},
    {"press", "KEY [KEY ...]", 1, ANY_WORDS, false,
     [](Runner& r, L l) {
         // Keys are pressed left to right; an unknown key stops the run after the presses before
         // it have happened.
         for (size_t i = 0; i < l.args(); ++i) r.press_key(l.arg(i));
     },
     "clicks the centre of the named mouse areas"},
    {"type", "TEXT", 1, ANY_WORDS, false,
     [](Runner& r, L l) {
         // Words are joined with one blank, so blanks between unquoted words collapse while those
         // inside quotes stay: type ab "c  d" presses A, B, SP, C, SP, SP, D.
         std::string text = l.arg(0);
         for (size_t i = 1; i < l.args(); ++i) text += " " + l.arg(i);
         for (char ch : text)
             r.press_key(ch == ' ' ? std::string("SP")
                                   : std::string(1, static_cast<char>(toupper(static_cast<unsigned char>(ch)))));
     },
     "presses the key of each character of TEXT in turn (a blank presses SP)"},
    {"keymap", "NAME ...", 1, ANY_WORDS, false,
     [](Runner& r, L l) { r.gauge().set_key_names(std::vector<std::string>(l.words.begin() + 1, l.words.end())); },
     "names the current gauge's mouse areas in registration order"},
    // Elements
    {"name", "INDEX NAME", 2, 2, false,
     [](Runner& r, L l) {
         // INDEX counts from 0 and must be below the gauge's element count.
         const int index = whole_number(l.arg(0));
         if (index < 0 || index >= static_cast<int>(r.gauge().element_count()))
             r.error(r.gauge().gauge_name() + " has no element " + l.arg(0));
         r.gauge().name_element(index, l.arg(1));
     },
     "adds a name for an element of the current gauge"},
    // Expectations
    {"expect text", "ELEM \"TEXT\"", 2, 2, false, [](Runner& r, L l) { r.expect_element(l); },
     "the string element shows exactly TEXT"},
    {"expect contains", "ELEM \"TEXT\"", 2, 2, false, [](Runner& r, L l) { r.expect_element(l); },
     "its shown text contains TEXT"},
    {"expect colour", "ELEM 0xBBGGRR", 2, 2, false, [](Runner& r, L l) { r.expect_element(l); },
     "its shown foreground colour is that"},
    {"expect color", "ELEM 0xBBGGRR", 2, 2, false, [](Runner& r, L l) { r.expect_element(l); },
     "the same as expect colour"},
    {"expect hidden", "ELEM", 1, 1, false, [](Runner& r, L l) { r.expect_element(l); },
     "the element's own hidden bit is set"},
    {"expect visible", "ELEM", 1, 1, false, [](Runner& r, L l) { r.expect_element(l); },
     "the element's own hidden bit is clear"},
    {"expect icon", "ELEM N", 2, 2, false, [](Runner& r, L l) { r.expect_element(l); },
     "the icon shows picture N"},
    {"expect needle", "ELEM VALUE [TOLERANCE]", 2, 3, false, [](Runner& r, L l) { r.expect_element(l); },
     "the needle's last value is VALUE (within TOLERANCE)"},
    {"expect result", "R", 1, 1, false, [](Runner& r, L l) { r.expect_result(l.arg(0)); },
     "the last click's handler result is R (a number, or none)"},
    {"expect event", "ID [VALUE]", 1, 2, false, [](Runner& r, L l) { r.expect_event(l); },
     "a key event ID (with VALUE) was sent and not yet matched; it is matched now"},
    {"expect no event", "[ID]", 0, 1, false, [](Runner& r, L l) { r.expect_no_event(l); },
     "no unmatched key event (with ID) is left; all such are matched now"},
    {"clear events", "", 0, 0, false,
     [](Runner& r, L) {
         // Only events logged so far are marked; later ones start unmatched.
         auto& m = r.matched();
         std::fill(m.begin(), m.end(), true);
     },
     "marks every key event so far as matched"},
    // Looking
    {"screen", "", 0, 0, false, [](Runner& r, L) { print_screen(r.gauge(), r.out_); },
     "prints every visible string element of the current gauge"},
    {"tree", "", 0, 0, false, [](Runner& r, L) { print_tree(r.gauge(), r.out_); },
     "prints every element of the current gauge"},
    {"events", "", 0, 0, false,
     [](Runner& r, L) {
         auto& m = r.matched();
         for (size_t i = 0; i < r.host_.events().size(); ++i)
             r.out_ << "  " << r.event_text(r.host_.events()[i]) << (m[i] ? " (matched)" : "") << "\n";
         r.out_.flush();
     },
     "prints the key event log"},
    {"print", "TEXT", 0, ANY_WORDS, false,
     [](Runner& r, L l) {
         std::string text;
         // With no words an empty line is printed.
         for (size_t i = 0; i < l.args(); ++i) text += (i ? " " : "") + l.arg(i);
         r.out_ << text << std::endl;
     },
     "prints TEXT"},
};

std::span<const ScriptCommand<Runner::Handler>> Runner::commands() { return COMMANDS; }

} // namespace

// Runner's rows first, then the aircraft's, then FlightGear's when built with it.
std::vector<ScriptCommandInfo> scenario_commands() {
    std::vector<ScriptCommandInfo> all;
    for (const auto& row : Runner::commands()) all.push_back(info_of(row));
    for (const auto& row : FlightCommands::commands()) all.push_back(info_of(row));
#ifdef PANELHOST_WITH_FLIGHTGEAR
    for (const auto& row : flightgear::Commands::commands()) all.push_back(info_of(row));
#endif
    return all;
}

// Each run has its own runner; its destructor unloads the gauges, returns to the starting folder
// and removes temporary folders once the exit code is known.
int run_scenario(const std::string& script_path, const ScenarioOptions& options, std::ostream& out) {
    Runner runner(options, out);
    return runner.run(script_path);
}

} // namespace panelhost
