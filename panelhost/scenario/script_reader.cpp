#include "panelhost/scenario/script_reader.h"

#include "panelhost/core/panel_host.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace panelhost {

namespace {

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
            if (!closed) throw HostError("unterminated quoted text");
        } else {
            while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}

} // namespace

bool ScriptReader::open(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(line);
    }
    return true;
}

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

std::string read_file(const std::filesystem::path& p, bool& ok) {
    std::ifstream in(p, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string with_crlf(const std::string& text) {
    std::string out;
    for (char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
}

std::string native_text(const std::string& text) {
#if defined(_WIN32)
    return with_crlf(text);
#else
    return text;
#endif
}

} // namespace panelhost
