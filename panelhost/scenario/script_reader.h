// Reads scenario scripts line by line (full reference: docs/SCENARIOS.md):
//
//   - one command a line; blank lines and lines starting with '#' are skipped;
//   - words are separated by blanks; "double quoted" words may hold blanks,
//     with \" and \\ as escapes inside;
//   - a last word "<<MARKER" takes the following lines verbatim, up to a line
//     that is exactly MARKER, as the command's here-document;
//   - a CR before the end of a line is dropped, so scripts written on Windows
//     read the same.
//
// Also the file helpers of the commands that write and compare files. Used
// by the scenario runner and by the cockpit's replay of a saved session
// (panelhost/server/session_replay.h), which reads the same lines.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace panelhost {

struct ScriptSourceLine {
    int number = 0;                   // 1-based line number in the file
    std::string text;                 // the line as written
    std::vector<std::string> words;
    std::optional<std::string> here_document;
};

class ScriptReader {
public:
    // False when the file cannot be read.
    bool open(const std::filesystem::path& file);
    // The same for a script held in memory.
    void open_text(std::string_view text);
    // The next line holding a command; false at the end. A malformed line
    // throws HostError; line_number() is then that line's.
    bool next(ScriptSourceLine& line);
    int line_number() const { return static_cast<int>(at_); }

private:
    std::vector<std::string> lines_;
    size_t at_ = 0;   // lines taken so far
};

// The files scripts write and compare (`write`, `expect file`).
// The whole file, binary; `ok` false when it cannot be read.
std::string read_file(const std::filesystem::path& p, bool& ok);
// LF line ends as CR LF.
std::string with_crlf(const std::string& text);
// A text as the gauges write text files on this system: the C library's text
// mode ends lines with CR LF on Windows.
std::string native_text(const std::string& text);

// Base64 (RFC 4648 with its padding; blanks and line ends between the
// characters are passed over): the bytes of a here-document written with
// `write FILE base64`, for files that are not lines of text. Nothing when
// the text is not base64.
std::optional<std::string> decode_base64(std::string_view text);
// The bytes as base64 in lines of 76 characters, each ended by a newline.
std::string encode_base64(std::string_view bytes);

} // namespace panelhost
