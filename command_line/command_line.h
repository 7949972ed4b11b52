// The command lines of the project's programs (`panelhost` with each of its
// subcommands, `navimport`) are parsed by CLI11 and read alike:
//
//   usage: PROGRAM [--option VALUE] [--flag] [--repeated VALUE]... ARGUMENT...
//   what the command does
//
//   Options: (CLI11's list: each option with its help line and default)
//
// The usage line is made from the options as they are defined, so it cannot
// drift from them. `--help` (or `-h`) prints the help on the output stream,
// exit status 0; a usage error prints "PROGRAM: what is wrong" and the usage
// line on the error stream, exit status 2.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace command_line {

constexpr int USAGE_ERROR = 2;

// Gives `app` this help form; subcommands added to it afterwards inherit it.
void use_style(CLI::App& app);

// A program's `--version`: "PROGRAM VERSION" on the output stream (report()
// answers it), exit status 0.
void add_version_flag(CLI::App& app, const std::string& program);

// "[--gauges DIR] [--set ID=VALUE]... MODULE...": the app's options and
// positional arguments in the order they were defined (not --help and
// --version); an app with subcommands lists them ("import|export").
std::string synopsis(const CLI::App& app);

// Parses the words after the program's name (CLI11 wants them backwards).
void parse(CLI::App& app, std::vector<std::string> words);

// Answers what parse() threw: the help of the command asked about, or the
// version, on `out` (returns 0), or `program: error` and the usage line of the command being
// parsed on `err` (returns USAGE_ERROR).
int report(const CLI::App& app, const CLI::ParseError& e, const std::string& program, std::ostream& out,
           std::ostream& err);

// The usage line of the deepest subcommand parsed (the app itself if none):
// "usage: panelhost snapshot [--gauges DIR] ... MODULE...".
std::string usage_line(const CLI::App& app);

}  // namespace command_line
