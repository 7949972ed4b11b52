// Inside the plan-format library: reading the XML formats through pugixml,
// with messages that name the file, the line and the element.
#pragma once

#include "flightplan/formats.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace flightplan::detail {

// A parsed XML file and its text, for line numbers in messages.
class XmlFile {
public:
    // Parses `text`; malformed XML is refused with the parser's reason and
    // line. The root element must be named `root` (case as written).
    XmlFile(std::string_view text, const std::string& file_name, const char* root);

    pugi::xml_node root() const { return doc_.document_element(); }

    // "file:LINE: <name>" for a node.
    std::string where(const pugi::xml_node& node) const;

    // The text of a child element (trimmed); refused when missing or empty.
    std::string child_text(const pugi::xml_node& node, const char* child) const;
    // The same, empty when the child is missing.
    std::string optional_text(const pugi::xml_node& node, const char* child) const;
    // A number from an attribute or child element; refused when missing or
    // not a number.
    double attribute_number(const pugi::xml_node& node, const char* attribute) const;
    double child_number(const pugi::xml_node& node, const char* child) const;

    const std::string& file_name() const { return file_name_; }

private:
    int line_of(ptrdiff_t offset) const;
    const char* root_name() const;

    std::string_view text_;
    std::string file_name_;
    pugi::xml_document doc_;
};

// Writing: a document with its XML declaration and root element, and its
// text indented by two blanks.
pugi::xml_node start_document(pugi::xml_document& doc, const char* root);
std::string document_text(const pugi::xml_document& doc);

} // namespace flightplan::detail
