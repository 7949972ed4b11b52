// navimport: command-line front of the navigation data importer. The words it
// takes, and what it prints, are the importer's shared command line
// (navimport::run_command_line in navimport.h), which `panelhost navdata
// import` takes too. Progress goes to stderr, the report to stdout. Exit
// status 0 on success, 1 when the import failed, 2 on a usage error.
#include <iostream>
#include <string>
#include <vector>

#include "navimport/navimport.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return navimport::run_command_line(args, "navimport", std::cout, std::cerr);
}
