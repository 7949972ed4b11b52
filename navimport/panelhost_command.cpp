// `panelhost navdata import ...`: the importer as a subcommand of the panel
// host program, with exactly the navimport tool's words, messages and exit
// statuses (both run navimport::run_command_line).
#include <iostream>

#include "navimport/navimport.h"
#include "panelhost/cli/commands.h"

namespace panelhost::cli {

void add_navimport_commands(CommandTable& table) {
    table.add({"navdata import", std::string("navdata import ") + navimport::command_line_synopsis(),
               "import X-Plane/FlightGear navigation data into the gauge's databases; exit 0 imported, "
               "1 failed, 2 usage",
               [](std::vector<std::string> args) {
                   return navimport::run_command_line(args, "panelhost navdata import", std::cout, std::cerr);
               }});
}

}  // namespace panelhost::cli
