// The gauge's plan library file "FMSplans.fmc", read and rewritten by the
// host exactly as the gauge reads and rewrites it.
//
// The format and the rules are the gauge's (fmc/route/plan_library.cpp): one
// header line "NAME<TAB>COUNT<TAB>DEPRWY<TAB>DESRWY<TAB>SID<TAB>STAR" ("***"
// for an empty field) and COUNT entry lines "IDENT<TAB>LAT<TAB>LON<TAB>ALT"
// ("%f" positions); plans in name order, a new plan before the plans of its
// name; every older plan copied with one blank more after its header's count
// while the header is shorter than the gauge's limit. The reading below
// follows the gauge's reading step for step over the text in memory (words
// cut to the gauge's buffers and separated by NUL bytes as by blanks, lines
// passed byte for byte in pieces of its line buffer, a plan cut short by the
// end of the file taking no later plan's lines), so the bytes written are
// the bytes the gauge's STORE would write; tests/flightplan proves it
// against the gauge's own code.
#include "flightplan/flightplan.h"

#include "fmc/frame/fmc_state.h"
#include "fmc/frame/text.h"
#include "fmc/route/plan_library.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace flightplan {

namespace {

// The gauge's buffers, in bytes with the terminator.
constexpr size_t TOKEN_SIZE = LONG_TEXT_SIZE;    // read_token, count_token
constexpr size_t WORD_SIZE = TEXT_SIZE;          // route_ident, route_alt_text, plan_names
constexpr size_t LINE_SIZE = sizeof(fmc.line_buffer);
constexpr int COUNT_CAP = 100000000;

bool ends_line(const std::string& piece) { return !piece.empty() && piece.back() == '\n'; }

std::string until_nul(std::string s) {
    size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

// The library text read as the gauge reads its FILE*.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // read_word: the next word (blanks and NUL bytes separate words), cut to
    // size - 1 characters; the character ending it stays unread. False at
    // the end.
    bool word(std::string& dst, size_t size) {
        dst.clear();
        while (pos_ < text_.size() && separates_words(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return false;
        while (pos_ < text_.size() && !separates_words(text_[pos_])) {
            if (dst.size() + 1 < size) dst += text_[pos_];
            ++pos_;
        }
        return true;
    }

    // read_piece: up to LINE_SIZE - 1 bytes, through a line end, exactly as
    // they are. False at the end of the text.
    bool piece(std::string& dst) {
        if (pos_ >= text_.size()) return false;
        size_t n = 0;
        while (pos_ + n < text_.size() && n < LINE_SIZE - 1) {
            if (text_[pos_ + n++] == '\n') break;
        }
        dst = std::string(text_.substr(pos_, n));
        pos_ += n;
        return true;
    }

    // read_line: a whole line, its first LINE_SIZE - 1 bytes kept and seen,
    // as the gauge then reads them, as a C text.
    bool line(std::string& dst) {
        if (!piece(dst)) return false;
        bool whole = ends_line(dst);
        dst = until_nul(dst);
        if (!whole) {
            size_t end = text_.find('\n', pos_);
            pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        }
        return true;
    }

private:
    static bool separates_words(char c) { return c == '\0' || is_blank(static_cast<unsigned char>(c)); }

    std::string_view text_;
    size_t pos_ = 0;
};

int leading_count(const std::string& word) {
    int n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') break;
        if (n < COUNT_CAP) n = n * 10 + (c - '0');
    }
    return n;
}

// pass_line: one line through its line end to `out` (or dropped); a last
// line without one gets it. False when the text had already ended.
bool pass_line(Reader& in, std::string* out) {
    bool any = false;
    std::string piece;
    while (in.piece(piece)) {
        any = true;
        if (out) *out += piece;
        if (ends_line(piece)) return true;
    }
    if (any && out) *out += "\n";
    return any;
}

// pass_plan: with the name read, the count word, the rest of the header and
// `count` lines, copied to `out` (or skipped). False when the text ended
// before the plan did.
bool pass_plan(Reader& in, std::string* out, const std::string& name) {
    std::string count_word;
    if (!in.word(count_word, TOKEN_SIZE)) return false;
    int count = leading_count(count_word);
    if (!out) {
        pass_line(in, nullptr);
    } else {
        std::string rest;
        bool got = in.piece(rest);
        bool whole_line = ends_line(rest);
        size_t header_length = name.size() + 1 + count_word.size() + rest.size();
        bool add_blank = whole_line && header_length < PLAN_HEADER_BLANK_LIMIT;
        *out += name + "\t" + count_word + (add_blank ? " " : "") + rest;
        if (!whole_line && !(got && pass_line(in, out))) *out += "\n";
    }
    for (int k = 0; k < count; ++k)
        if (!pass_line(in, out)) return false;
    return true;
}

std::string or_unset(const std::string& field) { return field.empty() ? PLAN_UNSET_FIELD : field; }

std::string plan_lines(const Plan& plan) {
    std::string s;
    char line[LINE_SIZE + 64];
    snprintf(line, sizeof line, "%s\t%d\t%s\t%s\t%s\t%s\n", plan.name().c_str(),
             static_cast<int>(plan.entries.size()), or_unset(plan.departure_runway).c_str(),
             or_unset(plan.destination_runway).c_str(), or_unset(plan.sid).c_str(), or_unset(plan.star).c_str());
    s += line;
    for (const Entry& e : plan.entries) {
        snprintf(line, sizeof line, "%s\t%f\t%f\t%d\n", e.ident.c_str(), e.lat_deg, e.lon_deg, e.alt_ft);
        s += line;
    }
    return s;
}

// The next word of a line held in memory, bounded like the gauge's next_word.
std::string next_word(const std::string& line, size_t& p, size_t size) {
    while (p < line.size() && is_blank(static_cast<unsigned char>(line[p]))) ++p;
    std::string w;
    while (p < line.size() && !is_blank(static_cast<unsigned char>(line[p]))) {
        if (w.size() + 1 < size) w += line[p];
        ++p;
    }
    return w;
}

std::string take_field(const std::string& line, size_t& p) {
    std::string w = next_word(line, p, TOKEN_SIZE);
    return w == PLAN_UNSET_FIELD ? "" : w;
}

// load_plan: with the name read, the plan as the gauge recalls it; false for
// a plan the gauge would leave empty.
bool load_plan(Reader& in, Plan& plan) {
    std::string count_word, line;
    if (!in.word(count_word, TOKEN_SIZE)) return false;
    int count = leading_count(count_word);
    if (count < 2 || count > MAX_ROUTE_ENTRIES) return false;
    if (!in.line(line)) return false;
    size_t p = 0;
    plan.departure_runway = take_field(line, p);
    plan.destination_runway = take_field(line, p);
    plan.sid = take_field(line, p);
    plan.star = take_field(line, p);
    for (int i = 0; i < count; ++i) {
        if (!in.line(line)) return false;
        p = 0;
        Entry e;
        e.ident = next_word(line, p, WORD_SIZE);
        std::string lat = next_word(line, p, TOKEN_SIZE), lon = next_word(line, p, TOKEN_SIZE);
        std::string alt = next_word(line, p, WORD_SIZE);
        e.lat_deg = strtod(lat.c_str(), nullptr);
        e.lon_deg = strtod(lon.c_str(), nullptr);
        long a = strtol(alt.c_str(), nullptr, 10);
        e.alt_ft = a > INT_MAX ? INT_MAX : a < INT_MIN ? INT_MIN : static_cast<int>(a);
        plan.entries.push_back(std::move(e));
    }
    return true;
}

} // namespace

std::vector<StoredPlan> read_library(std::string_view library_text) {
    std::vector<StoredPlan> plans;
    Reader in(library_text);
    for (std::string name; in.word(name, TOKEN_SIZE);) {
        // Each plan is read from its own reader positioned at its count, so a
        // damaged plan costs only itself; the outer reader skips as the
        // gauge's listing does.
        Reader at = in;
        StoredPlan sp{name.substr(0, WORD_SIZE - 1), {}};
        if (!load_plan(at, sp.plan)) sp.plan = Plan{};
        plans.push_back(std::move(sp));
        pass_plan(in, nullptr, name);
    }
    return plans;
}

std::string store_into_library(std::string_view library_text, const Plan& plan, const std::string& library_name) {
    check_plan(plan, library_name + ": plan " + plan.name());
    // The plans held, and the first cut short by the end of the text: the
    // new plan goes before it, whose count would take its lines.
    size_t held = 0;
    std::optional<size_t> cut_plan;
    {
        Reader count(library_text);
        for (std::string name; count.word(name, TOKEN_SIZE); ++held)
            if (!pass_plan(count, nullptr, name) && !cut_plan) cut_plan = held;
    }
    if (held >= MAX_LISTED_PLANS)
        throw FlightPlanError(library_name + ": already holds " + std::to_string(held) +
                              " plans, the most the FLIGHT PLANS pages can list is " +
                              std::to_string(MAX_LISTED_PLANS));

    std::string name = plan.name();
    std::string out;
    bool inserted = false;
    Reader in(library_text);
    size_t p = 0;
    for (std::string old; in.word(old, TOKEN_SIZE); ++p) {
        if (!inserted && (strcmp(old.c_str(), name.c_str()) >= 0 || p == cut_plan)) {
            out += plan_lines(plan);
            inserted = true;
        }
        pass_plan(in, &out, old);
    }
    if (!inserted) out += plan_lines(plan);
    return out;
}

std::string load_library(const std::filesystem::path& library) {
    std::error_code ec;
    if (!std::filesystem::exists(library, ec)) return "";
    // Text mode, as the gauge opens it: on Windows CR LF reads as LF.
    std::ifstream in(library);
    std::ostringstream text;
    // An empty file is a library without plans (inserting an empty buffer
    // would count as a failure).
    if (in && in.peek() != std::ifstream::traits_type::eof()) text << in.rdbuf();
    if (!in || in.bad()) throw FlightPlanError(library.string() + ": cannot read the plan library");
    return text.str();
}

void replace_library(const std::filesystem::path& library, std::string_view library_text) {
    std::filesystem::path temp = library.parent_path() / PLAN_TEMP_FILE;
    // Text mode, as the gauge writes it: Windows line ends on Windows.
    FILE* f = fopen(temp.string().c_str(), "w");
    if (!f) throw FlightPlanError(temp.string() + ": cannot create: " + strerror(errno));
    bool ok = fwrite(library_text.data(), 1, library_text.size(), f) == library_text.size();
    ok = ok && fflush(f) == 0;
#ifdef _WIN32
    ok = ok && _commit(_fileno(f)) == 0;
#else
    ok = ok && fsync(fileno(f)) == 0;
#endif
    int error = errno;
    ok = fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, library, ec);
    if (!ok || ec) {
        std::filesystem::remove(temp, ec);
        throw FlightPlanError(library.string() + ": cannot replace the plan library: " +
                              (ok ? ec.message() : std::string(strerror(error))));
    }
}

std::vector<std::string> import_files(const std::vector<std::filesystem::path>& files,
                                      const std::filesystem::path& library, const Databases& db,
                                      std::vector<std::string>* notes) {
    std::vector<Plan> plans;
    std::vector<std::string> names;
    for (const auto& file : files) {
        plans.push_back(read_plan_file(file, db, notes));
        names.push_back(plans.back().name());
    }
    store_plans(plans, library);
    return names;
}

void store_plans(const std::vector<Plan>& plans, const std::filesystem::path& library) {
    if (plans.empty()) return;
    std::string text = load_library(library);
    for (const Plan& plan : plans) text = store_into_library(text, plan, library.string());
    replace_library(library, text);
}

} // namespace flightplan
