// `panelhost navdata import ...`: the importer as a subcommand of the panel
// host program, with exactly the navimport tool's words (declared once, by
// navimport::add_command_line), messages and exit statuses.
#include "navimport/navimport.h"
#include "panelhost/cli/commands.h"

#include <iostream>

namespace panelhost::cli {

void add_navimport_commands(CommandTable& table) {
    table.add("navdata import",
              "import X-Plane/FlightGear navigation data into the gauge's databases; exit 0 imported, 1 failed, "
              "2 usage",
              [](CLI::App& app) {
                  auto line = std::make_shared<navimport::CommandLine>();
                  navimport::add_command_line(app, *line);
                  return [line] { return navimport::run_import(*line, "panelhost navdata import", std::cout, std::cerr); };
              });
}

}  // namespace panelhost::cli
