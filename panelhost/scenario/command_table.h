// The form of a table of scenario commands, and the readers of the words
// every command takes. The script runner's own commands (scenario.cpp) and
// the simulated aircraft's (aircraft/flight_commands.cpp) are rows of such
// tables; a new command is one more row with its handler. The runner finds
// the row, checks the number of words and the here-document against it, and
// calls the handler, which throws HostError for a fault of the script.
// docs/SCENARIOS.md documents every row in the same words (a test checks
// that the two agree).
#pragma once

#include "panelhost/core/panel_host.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace panelhost {

// No upper limit on a command's words.
constexpr int ANY_WORDS = 1 << 20;

// One line of a script as a handler gets it.
struct ScriptLine {
    std::vector<std::string> words;    // all of them, the command's name first
    size_t name_words = 1;             // how many words the name takes
    std::optional<std::string> text;   // the here-document (<<END), if any
    std::filesystem::path dir;         // folder of the script holding the line
    std::string usage;                 // "usage: ...", for faults of the words a handler finds itself

    // Argument i: the i-th word after the name.
    const std::string& arg(size_t i) const { return words[name_words + i]; }
    size_t args() const { return words.size() - name_words; }
};

template <class Handler>
struct ScriptCommand {
    const char* name;   // one to three words: "load", "expect text", "fly until event"
    const char* form;   // the words after the name as the docs write them; alternatives split by " | "
    int min_args;       // how many words may follow the name
    int max_args;       //   (ANY_WORDS: no limit)
    bool takes_text;    // the line may end in a here-document
    Handler run;
    const char* help;   // what it does, in one line
};

// A command as others see it: its name, its forms, what it does.
struct ScriptCommandInfo {
    std::string name;
    std::vector<std::string> forms;  // each the whole command: "expect file FILE missing"
    std::string help;
    int min_args = 0, max_args = 0;  // words after the name
    bool takes_text = false;         // may end in a here-document
};

// The words of a command's name ("expect file"), split on white space
// without allocating: every line of a script looks its command up by the
// words of every row's name. Names have a few words; more are not looked at.
struct NameWords {
    static constexpr size_t MAX_WORDS = 8;
    std::array<std::string_view, MAX_WORDS> word;
    size_t count = 0;

    explicit NameWords(std::string_view name) {
        auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
        for (size_t i = 0; count < MAX_WORDS;) {
            while (i < name.size() && blank(name[i])) ++i;
            if (i == name.size()) break;
            const size_t start = i;
            while (i < name.size() && !blank(name[i])) ++i;
            word[count++] = name.substr(start, i - start);
        }
    }
};

// Whether a name's first word is `word`: most rows are passed over on it
// before their names are split.
inline bool first_word_is(std::string_view name, std::string_view word) {
    return name.starts_with(word) &&
           (name.size() == word.size() || std::isspace(static_cast<unsigned char>(name[word.size()])) != 0);
}

// How many of the line's first words make a command's name; 0 when they do
// not.
inline size_t name_match(std::string_view row_name, const std::vector<std::string>& words) {
    if (words.empty() || !first_word_is(row_name, words[0])) return 0;
    const NameWords name(row_name);
    if (name.count > words.size()) return 0;
    for (size_t i = 0; i < name.count; ++i)
        if (name.word[i] != words[i]) return 0;
    return name.count;
}

template <class Handler>
size_t name_match(const ScriptCommand<Handler>& row, const std::vector<std::string>& words) {
    return name_match(std::string_view(row.name), words);
}

// The row whose name the words start with, the longest such; null when none.
template <class Handler>
const ScriptCommand<Handler>* find_command(std::span<const ScriptCommand<Handler>> table,
                                           const std::vector<std::string>& words, size_t& name_words) {
    const ScriptCommand<Handler>* best = nullptr;
    name_words = 0;
    for (const auto& row : table) {
        const size_t n = name_match(row, words);
        if (n > name_words) {
            best = &row;
            name_words = n;
        }
    }
    return best;
}

// The whole forms of a command: "expect file FILE <<END", "expect file FILE missing", ...
template <class Handler>
std::vector<std::string> forms_of(const ScriptCommand<Handler>& row) {
    std::vector<std::string> forms;
    const std::string form = row.form;
    for (size_t start = 0;;) {
        const size_t bar = form.find(" | ", start);
        const std::string alternative = form.substr(start, bar == std::string::npos ? bar : bar - start);
        forms.push_back(std::string(row.name) + (alternative.empty() ? "" : " " + alternative));
        if (bar == std::string::npos) return forms;
        start = bar + 3;
    }
}

// "usage: FORM | FORM", the message of a command given the wrong words.
template <class Handler>
std::string usage_of(const ScriptCommand<Handler>& row) {
    std::string usage = "usage: ";
    for (const std::string& form : forms_of(row)) usage += (usage.size() > 7 ? " | " : "") + form;
    return usage;
}

template <class Handler>
ScriptCommandInfo info_of(const ScriptCommand<Handler>& row) {
    return {row.name, forms_of(row), row.help, row.min_args, row.max_args, row.takes_text};
}

// Empty when the words name a command (the longest name they start with is
// no shorter than any group of names they share words with); else why not:
// "unknown aircraft command barrel-roll", "unknown command jump", or the
// choices after a group given alone ("usage: aircraft airborne|ground|... ...").
template <class... Handlers>
std::string unknown_command(const std::vector<std::string>& words,
                            std::span<const ScriptCommand<Handlers>>... tables) {
    size_t named = 0;                 // words of the longest whole name
    size_t group = 0;                 // words shared with a longer name
    std::vector<std::string> next;    // those names' words after the group
    auto look = [&](const auto& row) {
        if (words.empty() || !first_word_is(row.name, words[0])) return;   // shares no word
        const NameWords name(row.name);
        size_t n = 0;
        while (n < name.count && n < words.size() && name.word[n] == words[n]) ++n;
        if (n == name.count) named = std::max(named, n);
        if (n == 0 || n == name.count || n < group) return;
        if (n > group) next.clear();
        group = n;
        if (std::find(next.begin(), next.end(), name.word[n]) == next.end()) next.emplace_back(name.word[n]);
    };
    (..., [&] { for (const auto& row : tables) look(row); }());
    if (named > 0 && named >= group) return "";
    if (group == 0) return "unknown command " + words[0];
    std::string shared, choices;
    for (size_t i = 0; i < group; ++i) shared += words[i] + " ";
    for (const std::string& w : next) choices += (choices.empty() ? "" : "|") + w;
    if (group == words.size()) return "usage: " + shared + choices + " ...";
    return "unknown " + shared + "command " + words[group];
}

// Numbers in scripts: decimal ("12", "-3.5") or hexadecimal with 0x.
inline std::optional<double> parse_number(const std::string& s) {
    if (s.empty()) return std::nullopt;
    const char* p = s.c_str();
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2]) {
        char* end = nullptr;
        errno = 0;
        unsigned long long v = std::strtoull(p + 2, &end, 16);
        if (*end || errno == ERANGE) return std::nullopt;
        return negative ? -static_cast<double>(v) : static_cast<double>(v);
    }
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (*end || !std::isfinite(v)) return std::nullopt;
    return v;
}

inline double number(const std::string& s) {
    auto v = parse_number(s);
    if (!v) throw HostError("not a number: " + s);
    return *v;
}

inline int32_t whole_number(const std::string& s) {
    double v = number(s);
    if (v != std::floor(v) || std::fabs(v) > 2147483647.0) throw HostError("not a whole number within 32 bits: " + s);
    return static_cast<int32_t>(v);
}

// Key event ids and colours ("0x10106", "0xC3C3C3"): whole and within 32 bits
// unsigned, refused otherwise rather than converted out of range.
inline uint32_t unsigned_32(const std::string& s) {
    double v = number(s);
    if (v != std::floor(v) || v < 0 || v > 4294967295.0) throw HostError("not a number from 0 to 0xFFFFFFFF: " + s);
    return static_cast<uint32_t>(v);
}

struct ClockTime {
    int hours, minutes, seconds;
};

// "HH:MM" or "HH:MM:SS".
inline ClockTime clock_time(const std::string& s) {
    int h = 0, m = 0, sec = 0;
    char extra = 0;
    int n = std::sscanf(s.c_str(), "%d:%d:%d%c", &h, &m, &sec, &extra);
    if (n < 2 || n > 3 || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
        throw HostError("clock takes HH:MM or HH:MM:SS, not " + s);
    return {h, m, n == 3 ? sec : 0};
}

// A text in double quotes, with the quotes and backslashes in it escaped as
// scripts write them.
inline std::string in_quotes(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

inline std::string number_text(double v) {
    std::ostringstream o;
    o << std::setprecision(12) << v;
    return o.str();
}

// A figure a script must give back bit for bit (a saved session's positions
// and frame times): the fewest significant digits, up to 17, that read back
// as the same double.
inline std::string exact_number_text(double v) {
    char s[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(s, sizeof s, "%.*g", digits, v);
        if (std::strtod(s, nullptr) == v) break;
    }
    return s;
}

inline std::string kind_name(ElementKind k) {
    switch (k) {
    case ElementKind::StaticImage: return "image";
    case ElementKind::Needle: return "needle";
    case ElementKind::String: return "string";
    case ElementKind::Icon: return "icon";
    default: return "unknown";
    }
}

inline std::string hex(uint32_t v, int width = 0) {
    std::ostringstream o;
    o << "0x" << std::uppercase << std::hex << std::setfill('0') << std::setw(width) << v;
    return o.str();
}

} // namespace panelhost
