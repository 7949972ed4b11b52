// The table of route-file formats, and everything that goes by it: names,
// extensions, content detection, and the procedure labels some formats hold.
//
// Adding a format is one row here (and its reader and writer): the command
// line's help and choices, the cockpit's routes and page (through
// /api/plans), the fuzz target and the tests all walk this table.
#include "flightplan/formats.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>

namespace flightplan {

using namespace detail;

namespace {

const std::vector<FormatRow>& rows() {
    // Columns: format, name, title, extensions (the first one written), XML
    // root element (nullptr: a text format), a text format's first words,
    // reader, writer.
    static const std::vector<FormatRow> table = {
        {{Format::Fms, "fms", "X-Plane .fms", ".fms", nullptr, "I A"}, read_fms, write_fms},
        {{Format::Lnmpln, "lnmpln", "Little Navmap .lnmpln", ".lnmpln", "LittleNavmap", nullptr}, read_lnmpln,
         write_lnmpln},
        {{Format::Gpx, "gpx", "GPX route", ".gpx", "gpx", nullptr}, read_gpx, write_gpx},
        {{Format::Fgfp, "fgfp", "FlightGear route", ".fgfp .xml", "PropertyList", nullptr}, read_fgfp, write_fgfp},
        {{Format::Pln, "pln", "FSX / Prepar3D / MSFS .pln", ".pln", "SimBase.Document", nullptr}, read_pln,
         write_pln},
        {{Format::Fpl, "fpl", "Garmin .fpl", ".fpl", "flight-plan", nullptr}, read_fpl, write_fpl},
    };
    return table;
}

std::vector<std::string> words_of(const char* list) {
    std::vector<std::string> words;
    std::istringstream in(list ? list : "");
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every XML format may be saved as ".xml".
constexpr const char* XML_EXTENSION = ".xml";

} // namespace

namespace detail {

const FormatRow& format_row(Format f) {
    for (const FormatRow& r : rows())
        if (r.info.format == f) return r;
    return rows().front();
}

bool looks_like_runway(const std::string& word) {
    static const std::regex runway("(RW)?[0-9]{1,2}[LCRTW]?");
    return std::regex_match(word, runway);
}

LabelParts split_label(const std::string& label) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(label);
    while (std::getline(in, part, '.')) parts.push_back(part);
    LabelParts l;
    if (parts.empty()) return l;
    l.procedure = parts[0];
    auto is_qualifier = [](const std::string& w) {
        // A runway, "16B" for both of a parallel pair, or "ALL".
        static const std::regex q("[0-9]{1,2}[LCRB]?|ALL");
        return std::regex_match(w, q);
    };
    if (parts.size() >= 3) {
        l.transition = parts[1];
        l.qualifier = parts[2];
    } else if (parts.size() == 2) {
        (is_qualifier(parts[1]) ? l.qualifier : l.transition) = parts[1];
    }
    return l;
}

int cruise_altitude_ft(const OutRoute& route) {
    int cruise_ft = 0;
    for (const OutPoint& p : route.points) cruise_ft = std::max(cruise_ft, p.entry->alt_ft);
    return cruise_ft;
}

} // namespace detail

const std::vector<FormatInfo>& formats() {
    static const std::vector<FormatInfo> infos = [] {
        std::vector<FormatInfo> v;
        for (const FormatRow& r : rows()) v.push_back(r.info);
        return v;
    }();
    return infos;
}

const FormatInfo& format_info(Format f) { return format_row(f).info; }

std::string_view format_name(Format f) { return format_info(f).name; }

std::optional<Format> format_by_name(std::string_view name) {
    for (const FormatRow& r : rows())
        if (name == r.info.name) return r.info.format;
    for (const FormatRow& r : rows())
        for (const std::string& ext : words_of(r.info.extensions))
            if (name == ext.substr(1)) return r.info.format;
    return std::nullopt;
}

std::string procedure_label(const std::string& name, const std::string& qualifier) {
    constexpr size_t LABEL_NAME_CHARS = 13;
    if (qualifier.empty()) return name.substr(0, LABEL_NAME_CHARS);
    size_t keep = qualifier.size() >= LABEL_NAME_CHARS ? 0 : LABEL_NAME_CHARS - qualifier.size();
    return name.substr(0, keep) + "." + qualifier;
}

std::string without_procedure_prefix(const std::string& ident) {
    // A prefix alone is an identifier of its own.
    if (ident.size() > 3 && (ident.rfind(SID_PREFIX, 0) == 0 || ident.rfind(STAR_PREFIX, 0) == 0))
        return ident.substr(3);
    return ident;
}

Format detect_format(const std::string& file_name, std::string_view text) {
    std::string ext = lower(std::filesystem::path(file_name).extension().string());
    if (ext.size() > 1 && ext != XML_EXTENSION)
        for (const FormatRow& r : rows())
            for (const std::string& e : words_of(r.info.extensions))
                if (ext == e) return r.info.format;
    // By content: the first word, or the XML root element.
    size_t b = text.find_first_not_of(" \t\r\n\xef\xbb\xbf");
    std::string_view rest = b == std::string_view::npos ? "" : text.substr(b);
    std::string first(rest.substr(0, std::min(rest.find_first_of(" \t\r\n"), rest.size())));
    for (const FormatRow& r : rows())
        for (const std::string& w : words_of(r.info.first_words))
            if (first == w) return r.info.format;
    if (!rest.empty() && rest[0] == '<') {
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size());
        std::string root = doc.document_element().name();
        for (const FormatRow& r : rows())
            if (r.info.xml_root && root == r.info.xml_root) return r.info.format;
        if (!root.empty()) fail(file_name, "unknown flight plan format (XML root <" + root + ">)");
        if (ext != XML_EXTENSION) fail(file_name, "unknown flight plan format (malformed XML)");
        // An .xml file that does not parse: the reader of the format that
        // names .xml among its own endings says where.
        for (const FormatRow& r : rows())
            for (const std::string& e : words_of(r.info.extensions))
                if (e == XML_EXTENSION) return r.info.format;
    }
    std::string known;
    for (const FormatRow& r : rows()) known += std::string(known.empty() ? "" : " ") + r.info.extensions;
    fail(file_name, "unknown flight plan format (extensions: " + known + ")");
}

namespace detail {

PointKind kind_of_word(std::span<const KindWord> words, std::string_view word) {
    for (const KindWord& w : words)
        if (word == w.word) return w.kind;
    return PointKind::Other;
}

const char* word_of_kind(std::span<const KindWord> words, PointKind kind) {
    const char* user = "";
    for (const KindWord& w : words) {
        if (w.kind == kind) return w.word;
        if (w.kind == PointKind::LatLon && !*user) user = w.word;
    }
    return user;
}

} // namespace detail

} // namespace flightplan
