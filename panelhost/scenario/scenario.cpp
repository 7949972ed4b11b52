// Scenario scripts. Accepted format (full reference: docs/SCENARIOS.md):
//
//   - one command a line; blank lines and lines starting with '#' are skipped;
//   - words are separated by blanks; "double quoted" words may hold blanks,
//     with \" and \\ as escapes inside;
//   - a last word "<<MARKER" takes the following lines verbatim, up to a line
//     that is exactly MARKER, as the command's here-document;
//   - a CR before the end of a line is dropped, so scripts written on Windows
//     read the same.
//
// Relative paths in a command are taken from the folder of the file holding
// that command (an included file has its own folder); files the gauges read
// and write are in the working directory set by `cd` or `tempdir`.
#include "panelhost/scenario/scenario.h"

#include "panelhost/aircraft/flight_commands.h"
#include "panelhost/core/module_loader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace panelhost {

namespace fs = std::filesystem;

namespace {

constexpr int MAX_INCLUDE_DEPTH = 16;
constexpr double DEFAULT_NEEDLE_TOLERANCE = 1e-9;

// A module name holding one of these is a path, not a bare name.
#if defined(_WIN32)
constexpr const char PATH_SEPARATORS[] = "/\\";
#else
constexpr const char PATH_SEPARATORS[] = "/";
#endif

struct ScriptError {
    std::string message;
    bool located = false;      // message already starts with FILE:LINE
};

std::string in_quotes(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

std::string hex(uint32_t v, int width = 0) {
    std::ostringstream o;
    o << "0x" << std::uppercase << std::hex << std::setfill('0') << std::setw(width) << v;
    return o.str();
}

std::string number_text(double v) {
    std::ostringstream o;
    o << std::setprecision(12) << v;
    return o.str();
}

// Splits a line into words; quotes group, \" and \\ escape inside quotes.
std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        std::string w;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    w += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    w += c;
                }
            }
            if (!closed) throw ScriptError{"unterminated quoted text"};
        } else {
            while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}

std::optional<double> parse_number(const std::string& s) {
    if (s.empty()) return std::nullopt;
    const char* p = s.c_str();
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2]) {
        char* end = nullptr;
        unsigned long long v = strtoull(p + 2, &end, 16);
        if (*end) return std::nullopt;
        return negative ? -static_cast<double>(v) : static_cast<double>(v);
    }
    char* end = nullptr;
    double v = strtod(s.c_str(), &end);
    if (*end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string read_file(const fs::path& p, bool& ok) {
    std::ifstream in(p, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A text as the gauges write text files on this system: the C library's text
// mode ends lines with CR LF on Windows.
std::string native_text(const std::string& text) {
#if defined(_WIN32)
    std::string out;
    for (char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
#else
    return text;
#endif
}

std::string kind_name(ElementKind k) {
    switch (k) {
    case ElementKind::StaticImage: return "image";
    case ElementKind::Needle: return "needle";
    case ElementKind::String: return "string";
    case ElementKind::Icon: return "icon";
    default: return "unknown";
    }
}

// One file being played: its lines and its folder.
struct Source {
    std::string name;          // as shown in messages
    fs::path dir;
    std::vector<std::string> lines;
};

class Runner {
public:
    Runner(const ScenarioOptions& options, std::ostream& out) : options_(options), out_(out) {
        if (options.bitmap_factory) host_.set_bitmap_source_factory(options.bitmap_factory);
        if (!options.flight_log.empty()) flight_.log_every_flight_to(options.flight_log);
    }

    ~Runner() {
        // Gauges first (kill may still write files), then the folders.
        while (!host_.gauges().empty()) host_.unload(*host_.gauges().back());
        std::error_code ec;
        fs::current_path(start_dir_, ec);
        for (const auto& d : temp_dirs_) fs::remove_all(d, ec);
    }

    int run(const std::string& path) {
        std::error_code ec;
        start_dir_ = fs::current_path(ec);
        try {
            fs::path p = fs::absolute(path);
            fs::current_path(p.parent_path());
            play(path, p, 0);
        } catch (const ScriptError& e) {
            out_ << (e.located ? "" : path + ": error: ") << e.message << std::endl;
            return SCENARIO_ERROR;
        }
        out_ << path << ": " << expectations_ << " expectations, " << failures_ << " failed" << std::endl;
        return failures_ ? SCENARIO_FAILED : SCENARIO_PASSED;
    }

private:
    void play(const std::string& shown_name, const fs::path& file, int depth) {
        if (depth > MAX_INCLUDE_DEPTH) error("includes nested too deep");
        std::ifstream in(file);
        if (!in) error("cannot read the script " + shown_name);
        Source src{shown_name, file.parent_path(), {}};
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            src.lines.push_back(line);
        }
        for (size_t i = 0; i < src.lines.size(); ++i) {
            where_ = src.name + ":" + std::to_string(i + 1);
            const std::string& line = src.lines[i];
            size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos || line[first] == '#') continue;
            std::vector<std::string> words;
            try {
                words = split_words(line);
            } catch (const ScriptError& e) {
                throw ScriptError{where_ + ": error: " + e.message, true};
            }
            std::optional<std::string> heredoc;
            if (!words.empty() && words.back().rfind("<<", 0) == 0 && words.back().size() > 2) {
                std::string marker = words.back().substr(2);
                words.pop_back();
                std::string text;
                size_t j = i + 1;
                for (; j < src.lines.size() && src.lines[j] != marker; ++j) text += src.lines[j] + "\n";
                if (j == src.lines.size())
                    throw ScriptError{where_ + ": error: no line " + marker + " ends the text", true};
                heredoc = text;
                i = j;
            }
            if (options_.verbose) out_ << "> " << line << std::endl;
            try {
                command(src, words, heredoc, depth);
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

    [[noreturn]] void error(const std::string& message) { throw ScriptError{message}; }

    void need(const std::vector<std::string>& w, size_t min, size_t max, const char* usage) {
        if (w.size() < min || w.size() > max) error(std::string("usage: ") + usage);
    }

    double number(const std::string& s) {
        auto v = parse_number(s);
        if (!v) error("not a number: " + s);
        return *v;
    }

    int integer(const std::string& s) {
        double v = number(s);
        if (v != std::floor(v) || std::fabs(v) > 2147483647.0) error("not a whole number: " + s);
        return static_cast<int>(v);
    }

    Gauge& gauge() {
        if (!current_) error("no gauge loaded");
        return *current_;
    }

    int element(const std::string& name) {
        Gauge& g = gauge();
        auto index = g.element_index(name);
        if (!index || *index < 0 || *index >= static_cast<int>(g.element_count()))
            error(g.gauge_name() + " has no element " + name);
        return *index;
    }

    std::string element_label(int index) {
        std::string name = gauge().element_name(index);
        return name.empty() ? "element " + std::to_string(index) : name;
    }

    ElementView view_of_kind(const std::string& name, ElementKind kind) {
        ElementView v = gauge().element(element(name));
        if (v.kind != kind) error(element_label(v.index) + " is not a " + kind_name(kind) + " element");
        return v;
    }

    void expect(bool holds, const std::string& expected, const std::string& got) {
        ++expectations_;
        if (holds) return;
        ++failures_;
        out_ << where_ << ": expected " << expected << ", got " << got << std::endl;
    }

    void click_result(const ClickResult& r) { last_click_ = r; }

    void press_key(const std::string& key) {
        Gauge& g = gauge();
        auto index = g.area_index(key);
        if (!index) error(g.gauge_name() + " has no key " + key);
        if (*index >= static_cast<int>(g.mouse_areas().size()))
            error(g.gauge_name() + " has no mouse area for key " + key);
        click_result(g.press(*index));
    }

    std::vector<bool>& matched() {
        matched_.resize(host_.events().size(), false);
        return matched_;
    }

    std::string event_text(const KeyEvent& e) {
        return hex(e.id) + " value " + std::to_string(e.value) + " from " + e.gauge + " in frame " +
               std::to_string(e.frame);
    }

    std::string unmatched_events() {
        std::string s;
        auto& m = matched();
        for (size_t i = 0; i < host_.events().size(); ++i)
            if (!m[i]) s += (s.empty() ? "" : "; ") + event_text(host_.events()[i]);
        return s.empty() ? "none" : s;
    }

    fs::path in_dir(const Source& src, const std::string& rel) { return src.dir / rel; }

    void command(const Source& src, std::vector<std::string> w, const std::optional<std::string>& heredoc,
                 int depth) {
        const std::string& c = w[0];
        bool takes_heredoc = (c == "write") || (c == "expect" && w.size() > 1 && w[1] == "file");
        if (heredoc && !takes_heredoc) error(c + " takes no here-document");

        if (c == "load") {
            if (!(w.size() == 2 || (w.size() == 4 && w[2] == "as"))) error("usage: load MODULE [as ALIAS]");
            Gauge& g = host_.load(resolve_module(w[1], options_.gauge_dir, src.dir.string()));
            current_ = &g;
            if (w.size() == 4) aliases_[w[3]] = &g;
        } else if (c == "gauge") {
            need(w, 2, 2, "gauge NAME");
            current_ = find_gauge(w[1]);
        } else if (c == "unload") {
            need(w, 1, 2, "unload [NAME]");
            Gauge* g = w.size() == 2 ? find_gauge(w[1]) : &gauge();
            std::erase_if(aliases_, [&](const auto& a) { return a.second == g; });
            host_.unload(*g);
            auto left = host_.gauges();
            current_ = left.empty() ? nullptr : left.back();
        } else if (c == "cd") {
            need(w, 2, 2, "cd DIR");
            fs::path d = in_dir(src, w[1]);
            if (!fs::is_directory(d)) error("no folder " + d.string());
            fs::current_path(d);
        } else if (c == "tempdir") {
            need(w, 1, 1, "tempdir");
            std::string dir = platform::make_temp_dir(fs::temp_directory_path().string());
            if (dir.empty()) error("cannot make a temporary folder");
            temp_dirs_.push_back(dir);
            fs::current_path(dir);
        } else if (c == "copy") {
            need(w, 2, 3, "copy SRC [DST]");
            fs::path from = in_dir(src, w[1]);
            fs::path to = w.size() == 3 ? fs::path(w[2]) : from.filename();
            if (!fs::is_regular_file(from)) error("no file " + from.string());
            fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        } else if (c == "write") {
            if (!heredoc || w.size() < 2 || w.size() > 3 || (w.size() == 3 && w[2] != "crlf"))
                error("usage: write FILE [crlf] <<END");
            std::string text = *heredoc;
            if (w.size() == 3) {
                std::string crlf;
                for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
                text = crlf;
            }
            std::ofstream o(w[1], std::ios::binary | std::ios::trunc);
            o << text;
            if (!o) error("cannot write " + w[1]);
        } else if (c == "remove") {
            need(w, 2, 2, "remove FILE");
            fs::remove(w[1]);
        } else if (c == "include") {
            need(w, 2, 2, "include FILE");
            fs::path p = in_dir(src, w[1]);
            std::string saved = where_;
            play(w[1], p, depth + 1);
            where_ = saved;
        } else if (c == "set") {
            need(w, 3, 3, "set VAR VALUE");
            set_variable(w[1], w[2]);
        } else if (c == "frames") {
            need(w, 2, 2, "frames N");
            int n = integer(w[1]);
            if (n < 0) error("frames N needs N >= 0");
            host_.frames(n);
        } else if (c == "seconds") {
            need(w, 2, 2, "seconds N");
            int n = integer(w[1]);
            if (n < 0) error("seconds N needs N >= 0");
            for (int i = 0; i < n; ++i) {
                host_.advance_clock(1);
                host_.frames(FRAMES_PER_SECOND);
            }
        } else if (c == "click") {
            need(w, 3, 3, "click X Y");
            click_result(gauge().click(integer(w[1]), integer(w[2])));
        } else if (c == "press") {
            if (w.size() < 2) error("usage: press KEY [KEY ...]");
            for (size_t i = 1; i < w.size(); ++i) press_key(w[i]);
        } else if (c == "type") {
            if (w.size() < 2) error("usage: type TEXT");
            std::string text = w[1];
            for (size_t i = 2; i < w.size(); ++i) text += " " + w[i];
            for (char ch : text) {
                if (ch == ' ') press_key("SP");
                else press_key(std::string(1, static_cast<char>(toupper(static_cast<unsigned char>(ch)))));
            }
        } else if (c == "keymap") {
            if (w.size() < 2) error("usage: keymap NAME ...");
            gauge().set_key_names(std::vector<std::string>(w.begin() + 1, w.end()));
        } else if (c == "name") {
            need(w, 3, 3, "name INDEX NAME");
            int index = integer(w[1]);
            if (index < 0 || index >= static_cast<int>(gauge().element_count()))
                error(gauge().gauge_name() + " has no element " + w[1]);
            gauge().name_element(index, w[2]);
        } else if (c == "screen") {
            need(w, 1, 1, "screen");
            print_screen(gauge(), out_);
        } else if (c == "tree") {
            need(w, 1, 1, "tree");
            print_tree(gauge(), out_);
        } else if (c == "events") {
            need(w, 1, 1, "events");
            auto& m = matched();
            for (size_t i = 0; i < host_.events().size(); ++i)
                out_ << "  " << event_text(host_.events()[i]) << (m[i] ? " (matched)" : "") << "\n";
            out_.flush();
        } else if (c == "print") {
            std::string text;
            for (size_t i = 1; i < w.size(); ++i) text += (i > 1 ? " " : "") + w[i];
            out_ << text << std::endl;
        } else if (c == "clear") {
            if (w.size() != 2 || w[1] != "events") error("usage: clear events");
            auto& m = matched();
            std::fill(m.begin(), m.end(), true);
        } else if (c == "expect") {
            if (w.size() < 2) error("usage: expect WHAT ...");
            expectation(src, w, heredoc);
        } else if (!flight_.command(script_access(), w)) {
            error("unknown command " + c);
        }
    }

    // The simulated aircraft's commands reach the host, the expectation count
    // and the screen through this.
    ScriptAccess script_access() {
        return ScriptAccess{host_, out_,
                            [this](bool holds, const std::string& expected, const std::string& got) {
                                expect(holds, expected, got);
                            },
                            [this](const std::string& name) { return view_of_kind(name, ElementKind::String).text; }};
    }

    Gauge* find_gauge(const std::string& name) {
        auto it = aliases_.find(name);
        if (it != aliases_.end()) return it->second;
        Gauge* g = host_.find(name);
        if (!g) error("no loaded gauge " + name);
        return g;
    }

    void set_variable(const std::string& name, const std::string& value) {
        VariableStore& vars = host_.variables();
        if (name == "clock") {
            int h = 0, m = 0, s = 0;
            char extra = 0;
            int n = sscanf(value.c_str(), "%d:%d:%d%c", &h, &m, &s, &extra);
            if (n < 2 || n > 3 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
                error("clock takes HH:MM or HH:MM:SS, not " + value);
            vars.set_clock(h, m, n == 3 ? s : 0);
            return;
        }
        double v = number(value);
        if (auto id = parse_number(name)) {
            vars.set(static_cast<int32_t>(*id), v);
            return;
        }
        if (!set_named(vars, name, v)) error("unknown variable " + name);
    }

    void expectation(const Source& src, const std::vector<std::string>& w, const std::optional<std::string>& heredoc) {
        const std::string& what = w[1];
        if (what == "text" || what == "contains") {
            need(w, 4, 4, "expect text|contains ELEM \"TEXT\"");
            ElementView v = view_of_kind(w[2], ElementKind::String);
            bool holds = what == "text" ? v.text == w[3] : v.text.find(w[3]) != std::string::npos;
            expect(holds, element_label(v.index) + (what == "text" ? " " : " containing ") + in_quotes(w[3]),
                   in_quotes(v.text));
        } else if (what == "colour" || what == "color") {
            need(w, 4, 4, "expect colour ELEM 0xBBGGRR");
            ElementView v = view_of_kind(w[2], ElementKind::String);
            uint32_t want = static_cast<uint32_t>(number(w[3]));
            expect(v.foreground == want, element_label(v.index) + " colour " + hex(want, 6),
                   hex(v.foreground, 6));
        } else if (what == "hidden" || what == "visible") {
            need(w, 3, 3, "expect hidden|visible ELEM");
            ElementView v = gauge().element(element(w[2]));
            expect(v.hidden == (what == "hidden"), element_label(v.index) + " " + what,
                   v.hidden ? "hidden" : "visible");
        } else if (what == "icon") {
            need(w, 4, 4, "expect icon ELEM N");
            ElementView v = view_of_kind(w[2], ElementKind::Icon);
            int want = integer(w[3]);
            expect(v.picture == want, element_label(v.index) + " picture " + std::to_string(want),
                   "picture " + std::to_string(v.picture));
        } else if (what == "needle") {
            need(w, 4, 5, "expect needle ELEM VALUE [TOLERANCE]");
            ElementView v = view_of_kind(w[2], ElementKind::Needle);
            double want = number(w[3]);
            double tol = w.size() == 5 ? number(w[4]) : DEFAULT_NEEDLE_TOLERANCE;
            expect(std::fabs(v.needle_value - want) <= tol,
                   element_label(v.index) + " needle " + number_text(want), number_text(v.needle_value));
        } else if (what == "result") {
            need(w, 3, 3, "expect result R|none");
            std::string got = !last_click_ ? "no click yet"
                              : last_click_->result ? std::to_string(*last_click_->result)
                              : last_click_->area < 0 ? "none (no area)"
                                                      : "none (area without handler)";
            if (w[2] == "none") {
                expect(last_click_ && !last_click_->result, "result none", got);
            } else {
                int want = integer(w[2]);
                expect(last_click_ && last_click_->result && *last_click_->result == want,
                       "result " + std::to_string(want), got);
            }
        } else if (what == "event") {
            need(w, 3, 4, "expect event ID [VALUE]");
            uint32_t id = static_cast<uint32_t>(number(w[2]));
            std::optional<int32_t> value;
            if (w.size() == 4) value = static_cast<int32_t>(integer(w[3]));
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
        } else if (what == "no") {
            if (w.size() < 3 || w.size() > 4 || w[2] != "event") error("usage: expect no event [ID]");
            std::optional<uint32_t> id;
            if (w.size() == 4) id = static_cast<uint32_t>(number(w[3]));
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
        } else if (what == "file") {
            expect_file(src, w, heredoc);
        } else if (what == "load-error") {
            need(w, 4, 4, "expect load-error MODULE \"TEXT\"");
            std::string path = resolve_module(w[2], options_.gauge_dir, src.dir.string());
            try {
                Gauge& g = host_.load(path);
                host_.unload(g);
                expect(false, "load error containing " + in_quotes(w[3]), "a loaded gauge");
            } catch (const HostError& e) {
                std::string msg = e.what();
                expect(msg.find(w[3]) != std::string::npos, "load error containing " + in_quotes(w[3]), in_quotes(msg));
            }
        } else if (!flight_.expectation(script_access(), w)) {
            error("unknown expectation " + what);
        }
    }

    void expect_file(const Source& src, const std::vector<std::string>& w, const std::optional<std::string>& heredoc) {
        if (w.size() < 3) error("usage: expect file FILE <<END | same-as SRC | missing | exists");
        const std::string& file = w[2];
        bool exists = fs::exists(file);
        if (heredoc) {
            need(w, 3, 3, "expect file FILE <<END");
            bool ok = false;
            std::string got = exists ? read_file(file, ok) : "";
            std::string want = native_text(*heredoc);
            if (!exists) expect(false, file + " with " + in_quotes(want), "no such file");
            else expect(got == want, file + " holding " + in_quotes(want), in_quotes(got));
            return;
        }
        if (w.size() == 4 && w[3] == "missing") {
            expect(!exists, file + " missing", "the file exists");
        } else if (w.size() == 4 && w[3] == "exists") {
            expect(exists, file + " to exist", "no such file");
        } else if (w.size() == 5 && w[3] == "same-as") {
            bool ok_ref = false, ok = false;
            std::string want = read_file(in_dir(src, w[4]), ok_ref);
            if (!ok_ref) error("cannot read " + in_dir(src, w[4]).string());
            std::string got = exists ? read_file(file, ok) : "";
            expect(exists && got == want, file + " same as " + w[4],
                   exists ? in_quotes(got) : std::string("no such file"));
        } else {
            error("usage: expect file FILE <<END | same-as SRC | missing | exists");
        }
    }

    const ScenarioOptions& options_;
    std::ostream& out_;
    Host host_;
    FlightCommands flight_;     // after the host: detaches from it first
    Gauge* current_ = nullptr;
    std::map<std::string, Gauge*> aliases_;
    std::optional<ClickResult> last_click_;
    std::vector<bool> matched_;
    std::vector<fs::path> temp_dirs_;
    fs::path start_dir_;
    std::string where_;
    int expectations_ = 0;
    int failures_ = 0;
};

} // namespace

std::string resolve_module(const std::string& name, const std::string& gauge_dir, const std::string& base_dir) {
    if (name.find_first_of(PATH_SEPARATORS) != std::string::npos)
        return (fs::path(base_dir) / name).lexically_normal().string();
    std::string file = name;
    if (fs::path(file).extension() != platform::MODULE_EXTENSION) file += platform::MODULE_EXTENSION;
    return (fs::path(gauge_dir) / file).string();
}

void print_screen(const Gauge& gauge, std::ostream& out) {
    out << "-- " << gauge.gauge_name() << "\n";
    for (const ElementView& v : gauge.elements()) {
        if (v.kind != ElementKind::String || v.hidden) continue;
        std::string name = gauge.element_name(v.index);
        out << "  " << std::setw(3) << v.index << " " << std::left << std::setw(8) << name << std::right << " "
            << in_quotes(v.text) << " " << hex(v.foreground, 6) << "\n";
    }
    out.flush();
}

void print_tree(const Gauge& gauge, std::ostream& out) {
    out << "-- " << gauge.gauge_name() << "\n";
    for (const ElementView& v : gauge.elements()) {
        std::string name = gauge.element_name(v.index);
        out << "  " << std::setw(3) << v.index << " " << std::string(2 * v.depth, ' ') << kind_name(v.kind);
        if (!name.empty()) out << " " << name;
        out << " res " << v.resource_id << " at " << v.x << "," << v.y << " flags " << hex(v.flags)
            << (v.hidden ? " hidden" : "");
        switch (v.kind) {
        case ElementKind::String: out << " " << in_quotes(v.text) << " " << hex(v.foreground, 6); break;
        case ElementKind::Icon: out << " picture " << v.picture << " (res " << v.picture_resource << ")"; break;
        case ElementKind::Needle: out << " value " << number_text(v.needle_value); break;
        default: break;
        }
        out << "\n";
    }
    out.flush();
}

int run_scenario(const std::string& script_path, const ScenarioOptions& options, std::ostream& out) {
    Runner runner(options, out);
    return runner.run(script_path);
}

} // namespace panelhost
