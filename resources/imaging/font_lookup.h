// The one fontconfig lookup of the programs that draw text (the artwork
// generator, the panel host's renderer).
#pragma once

#include <optional>
#include <string>

namespace imaging {

struct FontMatch {
    std::string file;     // the font file, for FreeType
    int index = 0;        // the face within it
    std::string family;   // what fontconfig found, which may be another
    std::string style;    //   family when the one asked for is not installed
};

// fontconfig's best match for a family and style ("Liberation Mono", "Bold");
// nullopt when it finds no font at all.
std::optional<FontMatch> find_font(const std::string& family, const std::string& style);

}  // namespace imaging
