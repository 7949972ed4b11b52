#include "resources/imaging/font_lookup.h"

#include <fontconfig/fontconfig.h>

namespace imaging {

std::optional<FontMatch> find_font(const std::string& family, const std::string& style) {
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    auto text = [match](const char* property) {
        FcChar8* value = nullptr;
        FcPatternGetString(match, property, 0, &value);
        return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    FontMatch found{text(FC_FILE), 0, text(FC_FAMILY), text(FC_STYLE)};
    FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
    FcPatternDestroy(match);
    return found;
}

}  // namespace imaging
