// The session journal: everything that changed the cockpit's simulation, in
// the order the executor ran it, so that the journal determines the whole
// session; and the session written out as a scenario script that
// `panelhost run` plays frame for frame as the cockpit did.
//
// What it holds, each entry with the frame count and the simulated seconds
// at which it ran (the cockpit records them in the executor's place):
//   - the files the gauges read and write in their folder when the session
//     starts (the four databases, the host's airway file, the plan library)
//     and every change to them made from outside the gauges (a plan
//     imported, a database replaced, the samples put back): their bytes;
//   - runs of frames, each frame moving the aircraft on by its simulated
//     seconds (a tick at one acceleration runs frames of one length; the
//     frames after a command, or while paused, move it by 0). A run of
//     frames of the same length is one entry, however long: a flight at one
//     acceleration costs one entry between two commands;
//   - commands as the script lines that do the same to a script's host and
//     aircraft: keys and clicks on a gauge (`gauge`, `press`, `click`), the
//     gauges reloaded (`unload`, `load`), placements, the rate, pause and
//     resume (`aircraft ...`).
//
// Bounded: at most Limits::entries entries and Limits::file_bytes bytes of
// file copies (a world set of databases is tens of MB). Past either the
// journal is full: it records nothing more and the session cannot be saved;
// the cockpit starts it over at its next reset, which needs nothing from
// before. Recording an entry costs a comparison and, at most, one entry
// added; a tick adds nothing but a frame count most of the time.
//
// The script (script()): a header of comments, `tempdir`, then every entry
// in order, files embedded as here-documents (`write FILE <<END`, or
// `write FILE crlf <<END` for a file of CR LF lines, or `write FILE base64
// <<END` for any other bytes; `remove FILE`), frames as `fly frames N
// SECONDS` with SECONDS written to read back bit for bit, a comment naming
// the frame and simulated time before each command that follows frames,
// then the ending the cockpit gives (its expectations).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace panelhost::server {

struct JournalFile {
    std::string name;
    std::optional<std::string> bytes;   // nothing: not there
};

class SessionJournal {
public:
    struct Limits {
        size_t entries = 100000;
        size_t file_bytes = size_t{256} << 20;
    };
    SessionJournal() = default;
    explicit SessionJournal(Limits limits) : limits_(limits) {}

    // A session starts with these files in the gauges' folder; everything
    // recorded before is dropped.
    void start(const std::vector<JournalFile>& files);
    // Nothing is recorded until the next start (a replay drives the host).
    void stop() { started_ = false; }

    void frames(int count, double seconds_each);
    // Lines of a script that change the simulation now, one or several
    // separated by newlines ("press EXEC", "aircraft rate 64").
    void line(const std::string& text);
    // The gauge the next `press` or `click` acts on: `gauge NAME` is written
    // when it is not the script's current one.
    void gauge(const std::string& name);
    // The script's current gauge changed by a line already recorded (a
    // `load` makes the loaded gauge current).
    void gauge_is(const std::string& name) { gauge_ = name; }
    // A file of the gauges' folder as it stands now (nothing: removed),
    // recorded when it differs from what the journal had of it.
    void file(const std::string& name, std::optional<std::string_view> bytes);

    bool recording() const { return started_ && !full_; }
    bool full() const { return full_; }
    size_t entry_count() const { return entries_.size(); }
    // Memory the entries take (with the room of the copies' blocks not yet
    // filled), and the bytes of the file copies they hold.
    size_t entry_bytes() const;
    size_t file_bytes() const { return file_bytes_; }
    uint64_t frame_count() const { return frames_; }
    double sim_time_s() const { return sim_time_s_; }

    // The session as a scenario script: `header` as comment lines, then the
    // entries, then `ending` (lines as they are).
    std::string script(const std::string& header, const std::string& ending) const;

private:
    enum class Kind : uint8_t { Frames, Line, File };
    struct Entry {
        Kind kind = Kind::Line;
        uint32_t count = 0;                          // Frames: how many
        double seconds = 0;                          // Frames: simulated seconds each
        uint64_t frame = 0;                          // frames run before it
        double sim_time_s = 0;                       // simulated seconds before it
        std::string text;                            // Line: the line; File: the name
        std::optional<std::string_view> bytes;       // File: the bytes, in copies_; nothing: removed
    };
    // The file copies, packed one after another into blocks of at least
    // BLOCK_BYTES that belong to the journal alone, and dropped with it. A
    // long session's copies (tens of MB of plan libraries) would otherwise
    // lie in the allocator's heaps among what outlives the session, and the
    // server would keep their pages after a start-over; blocks this large are
    // mapped on their own and go back to the system whole.
    class Copies {
    public:
        static constexpr size_t BLOCK_BYTES = size_t{1} << 20;
        std::string_view keep(std::string_view bytes);
        void clear() { *this = Copies(); }
        // Room reserved and not (yet) holding a copy.
        size_t unused() const { return reserved_bytes_ - kept_bytes_; }
    private:
        std::vector<std::unique_ptr<char[]>> blocks_;
        size_t used_ = 0, room_ = 0;   // of the last block
        size_t reserved_bytes_ = 0;    // all blocks
        size_t kept_bytes_ = 0;        // all copies
    };
    bool room();

    Limits limits_;
    bool started_ = false, full_ = false;
    std::vector<Entry> entries_;
    Copies copies_;
    std::map<std::string, std::optional<std::string_view>> files_;   // last recorded, by name; nothing: not there
    size_t file_bytes_ = 0;
    uint64_t frames_ = 0;
    double sim_time_s_ = 0;
    std::string gauge_;
};

// The command that writes `bytes` into FILE as a script's here-document
// (plain lines, CR LF lines or base64, whichever holds the bytes exactly),
// with an end marker that no line of it equals.
std::string here_document_command(const std::string& name, std::string_view bytes);

} // namespace panelhost::server
