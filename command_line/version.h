// The version of this build, as `panelhost --version` and `navimport
// --version` print it: the project's version, with what git says of the
// checkout between releases (cmake/Version.cmake writes the definition).
#pragma once

namespace command_line {

const char* version();

}  // namespace command_line
