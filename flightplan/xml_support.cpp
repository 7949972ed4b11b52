/*
 * Reads XML plan files through pugixml and writes new ones. XmlFile keeps the source text beside
 * the parsed tree, so parse-error offsets and node offsets can become line numbers; its accessors
 * trim element text and report missing or bad values through fail, with a "file:LINE: <name>"
 * location. Writing takes two calls in order: start_document adds the declaration and the root,
 * then document_text prints the tree with a two-blank indent.
 */
#include "flightplan/xml_support.h"

#include <algorithm>
#include <sstream>

namespace flightplan::detail {

namespace {

// Strips blanks, tabs, CR and LF from both ends, so " KJFK\n" gives "KJFK"; text that is empty or
// all whitespace gives "".
std::string trimmed(const char* s) {
    std::string_view v(s);
    size_t b = v.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return "";
    size_t e = v.find_last_not_of(" \t\r\n");
    return std::string(v.substr(b, e - b + 1));
}

} // namespace

// text_ only views the caller's text, so that text must outlive this object for line_of to work.
XmlFile::XmlFile(std::string_view text, const std::string& file_name, const char* root)
    : text_(text), file_name_(file_name) {
    pugi::xml_parse_result r = doc_.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r)
        fail(file_name + ":" + std::to_string(line_of(r.offset)), std::string("malformed XML: ") + r.description());
    if (std::string_view(root_name()) != root)
        fail(file_name, std::string("root element <") + root_name() + ">, expected <" + root + ">");
}

const char* XmlFile::root_name() const { return doc_.document_element().name(); }

// Counts the newlines before the offset and adds one, so an offset on the third line gives 3. A
// negative offset gives 0, and an offset past the end is clamped to the text size.
int XmlFile::line_of(ptrdiff_t offset) const {
    if (offset < 0) return 0;
    size_t end = std::min(static_cast<size_t>(offset), text_.size());
    return 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<ptrdiff_t>(end), '\n'));
}

std::string XmlFile::where(const pugi::xml_node& node) const {
    return file_name_ + ":" + std::to_string(line_of(node.offset_debug())) + ": <" + node.name() + ">";
}

std::string XmlFile::optional_text(const pugi::xml_node& node, const char* child) const {
    return trimmed(node.child(child).child_value());
}

// A child holding only whitespace trims to empty, so it is refused just like a missing one.
std::string XmlFile::child_text(const pugi::xml_node& node, const char* child) const {
    std::string s = optional_text(node, child);
    if (s.empty()) fail(where(node), std::string("missing <") + child + ">");
    return s;
}

double XmlFile::attribute_number(const pugi::xml_node& node, const char* attribute) const {
    pugi::xml_attribute a = node.attribute(attribute);
    if (!a) fail(where(node), std::string("missing attribute ") + attribute);
    return parse_number(a.value(), attribute, where(node));
}

double XmlFile::child_number(const pugi::xml_node& node, const char* child) const {
    pugi::xml_node c = node.child(child);
    if (!c) fail(where(node), std::string("missing <") + child + ">");
    // Errors in the number are placed at the child element, not at its parent.
    return parse_number(c.child_value(), child, where(c));
}

pugi::xml_node start_document(pugi::xml_document& doc, const char* root) {
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    return doc.append_child(root);
}

std::string document_text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ");
    return out.str();
}

} // namespace flightplan::detail
