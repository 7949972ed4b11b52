/*
 * Turns script text into command lines: open or open_text loads every line at once with a trailing
 * carriage return dropped, and next hands out one command at a time, skipping blank and comment
 * lines, splitting words and gathering a here-document the line asks for. Problems in the text are
 * thrown as HostError. The file also holds helpers the runner uses: whole-file reading, newline
 * conversion and base64 both ways.
 */
#include "panelhost/scenario/script_reader.h"

#include "panelhost/core/panel_host.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace panelhost {

namespace {

// Splits a line into words; quotes group, \" and \\ escape inside quotes.
std::vector<std::string> split_words(const std::string& line) {
    // expect text T "A \"B\"" gives expect, text, T and A "B"; a backslash before any other
    // character is kept, and "" makes an empty word.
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
            if (!closed) throw HostError("unterminated quoted text");
        } else {
            while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}

} // namespace

// Stripping the carriage return makes a CRLF script read the same as an LF one.
bool ScriptReader::open(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(line);
    }
    return true;
}

// A last line without a newline is still kept; a final newline adds no empty line.
void ScriptReader::open_text(std::string_view text) {
    lines_.clear();
    at_ = 0;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(from, end - from));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        from = end + 1;
    }
}

// Lines whose first non-blank is # are comments. The line number is at_ after the increment, so it
// counts from 1. A last word <<MARK starts a here-document ending at the first line exactly equal
// to MARK; with write a <<END, x, END the document is "x\n" and reading goes on after END.
bool ScriptReader::next(ScriptSourceLine& line) {
    for (; at_ < lines_.size(); ++at_) {
        const std::string& text = lines_[at_];
        // White space is what separates words (form feeds and vertical tabs
        // too): a line of it alone is blank.
        const auto first = std::find_if(text.begin(), text.end(), [](unsigned char c) { return !isspace(c); });
        if (first == text.end() || *first == '#') continue;
        line = ScriptSourceLine{static_cast<int>(++at_), text, split_words(text), std::nullopt};
        std::vector<std::string>& words = line.words;
        if (!words.empty() && words.back().rfind("<<", 0) == 0 && words.back().size() > 2) {
            const std::string marker = words.back().substr(2);
            words.pop_back();
            if (words.empty()) throw HostError("a text <<" + marker + " needs a command before it");
            std::string document;
            size_t end = at_;
            for (; end < lines_.size() && lines_[end] != marker; ++end) document += lines_[end] + "\n";
            if (end == lines_.size()) throw HostError("no line " + marker + " ends the text");
            line.here_document = document;
            at_ = end + 1;
        }
        return true;
    }
    return false;
}

// ok tells only whether the file opened; callers use it to tell an unreadable file from an empty
// one.
std::string read_file(const std::filesystem::path& p, bool& ok) {
    std::ifstream in(p, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// An existing \r\n becomes \r\r\n.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
}

namespace {
constexpr char BASE64_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t BASE64_LINE_CHARS = 76;
} // namespace

// Each digit adds 6 bits and a byte goes out whenever 8 are held. TQ== leaves 4 bits and two pads
// (4 / 2 = 2); TWE= leaves 2 bits and one pad. Without padding, whole groups leave no bits.
std::optional<std::string> decode_base64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int held = 0;        // bits held, 0 to 18
    int padding = 0;     // '=' seen: only more of them and white space may follow
    size_t digits = 0;
    for (char c : text) {
        if (isspace(static_cast<unsigned char>(c))) continue;
        if (c == '=') {
            if (++padding > 2) return std::nullopt;
            ++digits;
            continue;
        }
        const char* at = c ? std::strchr(BASE64_DIGITS, c) : nullptr;
        if (!at || padding) return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(at - BASE64_DIGITS);
        held += 6;
        ++digits;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xff);
        }
    }
    // Whole groups of four; the padding fills exactly the last group.
    if (digits % 4 != 0 || (padding && (held == 0 || held / 2 != padding))) return std::nullopt;
    return out;
}

// Each group of up to three bytes gives n + 1 digits, with = filling the rest of four; lines break
// after 76 characters.
std::string encode_base64(std::string_view bytes) {
    std::string out, line;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k) line += k <= n ? BASE64_DIGITS[(group >> (18 - 6 * k)) & 0x3f] : '=';
        if (line.size() >= BASE64_LINE_CHARS) {
            out += line + "\n";
            line.clear();
        }
    }
    if (!line.empty()) out += line + "\n";
    return out;
}

// On Windows text files are compared with CRLF line ends.
std::string native_text(const std::string& text) {
#if defined(_WIN32)
    return with_crlf(text);
#else
    return text;
#endif
}

} // namespace panelhost
