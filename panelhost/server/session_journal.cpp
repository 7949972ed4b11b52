// The session journal and its script; see session_journal.h.
#include "panelhost/server/session_journal.h"

#include "panelhost/scenario/command_table.h"
#include "panelhost/scenario/script_reader.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <sstream>

namespace panelhost::server {

namespace {

// A run of frames is split before its count would overflow.
constexpr uint32_t MAX_FRAMES_PER_ENTRY = std::numeric_limits<uint32_t>::max() / 2;

// True only when the bytes end in CR LF, every CR is followed by LF and every LF is preceded by
// CR: "a\r\nb\r\n" passes, while "a\r\nb\n", "a\rb\r\n" and "" (shorter than 2) fail.
bool crlf_lines(std::string_view bytes) {
    if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) return false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
    }
    return true;
}

// Only called once crlf_lines has held, so each CR it drops was half of a CR LF pair and with_crlf
// on the reader's side restores the bytes exactly.
std::string without_cr(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        if (c != '\r') out += c;
    return out;
}

} // namespace

std::string here_document_command(const std::string& name, std::string_view bytes) {
    std::string mode, text;
    // Plain mode needs no CR anywhere and a final newline (or no bytes), so the text can end right
    // before the marker line. CR LF text loses its CRs, and any other bytes go as base64.
    if (bytes.find('\r') == std::string_view::npos && (bytes.empty() || bytes.back() == '\n')) {
        text = bytes;
    } else if (crlf_lines(bytes)) {
        mode = " crlf";
        text = without_cr(bytes);
    } else {
        mode = " base64";
        text = encode_base64(bytes);
    }
    std::string marker = "END_";
    // The marker comes from the file name: letters and digits are upper-cased, everything else
    // becomes '_'. For example, "navdata.fmc" gives "END_NAVDATA_FMC".
    for (char c : name) marker += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c)) : '_';
    // No line of the text may end it early.
    for (;;) {
        const std::string line = "\n" + marker + "\n";
        if (("\n" + text).find(line) == std::string::npos) break;
        marker += "_";
    }
    return "write " + name + mode + " <<" + marker + "\n" + text + marker + "\n";
}

// An empty copy takes no room. A copy that does not fit the last block's rest opens a new block of
// max(1 MiB, size), so a 3 MiB file gets a 3 MiB block, and the old block's rest is never used.
// The returned view stays valid until clear(), because vector growth moves only the block
// pointers.
std::string_view SessionJournal::Copies::keep(std::string_view bytes) {
    if (bytes.empty()) return {};
    if (bytes.size() > room_ - used_) {
        // Not cleared: a page of a block is touched only when a copy fills it.
        size_t size = std::max(BLOCK_BYTES, bytes.size());
        blocks_.emplace_back(new char[size]);
        reserved_bytes_ += size;
        used_ = 0;
        room_ = size;
    }
    char* at = blocks_.back().get() + used_;
    std::copy(bytes.begin(), bytes.end(), at);
    used_ += bytes.size();
    kept_bytes_ += bytes.size();
    return {at, bytes.size()};
}

// Swapping with an empty vector releases the capacity, which clear() would keep.
void SessionJournal::start(const std::vector<JournalFile>& files) {
    // A full journal holds tens of MB; its entries' capacity and its copies
    // go with it.
    std::vector<Entry>().swap(entries_);
    copies_.clear();
    files_.clear();
    file_bytes_ = 0;
    frames_ = 0;
    sim_time_s_ = 0;
    gauge_.clear();
    started_ = true;
    full_ = false;
    // The script starts in an empty folder: only the files there are written.
    for (const JournalFile& f : files) {
        // Each named file is first marked absent, so file() sees a present file as a change and
        // records its bytes. An absent one matches the mark and adds no entry.
        files_[f.name] = std::nullopt;
        if (f.bytes) file(f.name, f.bytes);
    }
}

// Checked only before adding an entry. Once either limit is reached, full_ stays set until the
// next start().
bool SessionJournal::room() {
    if (!started_ || full_) return false;
    if (entries_.size() >= limits_.entries || file_bytes_ > limits_.file_bytes) {
        full_ = true;
        return false;
    }
    return true;
}

// A run extends the last entry when that entry is also Frames with the same seconds and the new
// total stays at or under MAX_FRAMES_PER_ENTRY. For example, frames(3, 0.05) then frames(2, 0.05)
// leave one entry of 5, while frames(1, 0) then starts a new entry. Only a new entry needs room().
void SessionJournal::frames(int count, double seconds_each) {
    if (count <= 0 || !started_ || full_) return;
    Entry* last = entries_.empty() ? nullptr : &entries_.back();
    if (last && last->kind == Kind::Frames && last->seconds == seconds_each &&
        last->count <= MAX_FRAMES_PER_ENTRY - static_cast<uint32_t>(count)) {
        last->count += static_cast<uint32_t>(count);
    } else {
        if (!room()) return;
        Entry e;
        e.kind = Kind::Frames;
        e.count = static_cast<uint32_t>(count);
        e.seconds = seconds_each;
        e.frame = frames_;
        e.sim_time_s = sim_time_s_;
        entries_.push_back(std::move(e));
    }
    frames_ += static_cast<uint64_t>(count);
    // As the cockpit adds them: one frame at a time.
    for (int i = 0; i < count; ++i) sim_time_s_ += seconds_each;
}

void SessionJournal::line(const std::string& text) {
    std::istringstream lines(text);
    // Empty lines are dropped. Once room() fails, every later line is skipped as well.
    for (std::string l; std::getline(lines, l);) {
        if (l.empty() || !room()) continue;
        Entry e;
        e.kind = Kind::Line;
        e.frame = frames_;
        e.sim_time_s = sim_time_s_;
        e.text = std::move(l);
        entries_.push_back(std::move(e));
    }
}

void SessionJournal::gauge(const std::string& name) {
    // gauge_ is updated even when a full journal dropped the line. This matches the journal's rule
    // that nothing after full is saved.
    if (name == gauge_) return;
    line("gauge " + name);
    gauge_ = name;
}

void SessionJournal::file(const std::string& name, std::optional<std::string_view> bytes) {
    if (!started_ || full_) return;
    auto known = files_.find(name);
    // Nothing is recorded when the state is unchanged: both absent, or both present with equal
    // bytes.
    if (known != files_.end() && known->second.has_value() == bytes.has_value() &&
        (!bytes || *known->second == *bytes))
        return;
    if (!room()) return;
    Entry e;
    e.kind = Kind::File;
    e.frame = frames_;
    e.sim_time_s = sim_time_s_;
    e.text = name;
    if (bytes) {
        // The byte count grows only after room() has passed, so the copy that crosses the limit is
        // still kept whole, and the journal becomes full right after it.
        file_bytes_ += bytes->size();
        e.bytes = copies_.keep(*bytes);
    }
    files_[name] = e.bytes;
    entries_.push_back(std::move(e));
    if (file_bytes_ > limits_.file_bytes) full_ = true;
}

size_t SessionJournal::entry_bytes() const {
    // The whole vector capacity counts, plus the unfilled block room. A text string adds its heap
    // buffer only when its capacity is over 15, taken as the size beyond the string's own inline
    // room.
    size_t bytes = entries_.capacity() * sizeof(Entry) + copies_.unused();
    for (const Entry& e : entries_)
        if (e.text.capacity() > 15) bytes += e.text.capacity() + 1;   // beyond the string's own room
    return bytes;
}

std::string SessionJournal::script(const std::string& header, const std::string& ending) const {
    std::string out;
    std::istringstream head(header);
    // Each header line becomes a "# " comment, and an empty header line becomes a bare "#".
    for (std::string l; std::getline(head, l);) out += l.empty() ? "#\n" : "# " + l + "\n";
    out += "tempdir\n";
    // Starting at the maximum makes the first command after frames get its comment. Commands at
    // frame 0 get none, and later commands at the same frame share a single comment.
    uint64_t noted = std::numeric_limits<uint64_t>::max();   // the frame last named in a comment
    for (const Entry& e : entries_) {
        switch (e.kind) {
        case Kind::Frames:
            out += "fly frames " + std::to_string(e.count) + " " + exact_number_text(e.seconds) + "\n";
            break;
        case Kind::Line:
        case Kind::File:
            if (e.frame != noted && e.frame > 0) {
                char when[96];
                std::snprintf(when, sizeof when, "# frame %" PRIu64 ", %.3f s simulated\n", e.frame, e.sim_time_s);
                out += when;
                noted = e.frame;
            }
            if (e.kind == Kind::Line) out += e.text + "\n";
            else out += e.bytes ? here_document_command(e.text, *e.bytes) : "remove " + e.text + "\n";
            break;
        }
    }
    return out + ending;
}

} // namespace panelhost::server
