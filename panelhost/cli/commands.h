// The subcommands of the panelhost program.
//
// A layer that brings its own subcommands (renderer: `snapshot`, cockpit:
// `serve`, importer: `navdata import`) defines in its library
//
//   void panelhost::cli::add_<layer>_commands(CommandTable& table);
//
// and, in its CMakeLists.txt, links that library into the program and turns
// the hook on:
//
//   target_link_libraries(panelhost PRIVATE <library>)
//   target_compile_definitions(panelhost PRIVATE PANELHOST_WITH_<LAYER>)
//
// A command's words after its name come as `args`; it returns the exit status
// and throws UsageError for bad arguments (printed with its usage, exit 2).
// Errors of the host (HostError) print as "panelhost: FILE: fault", exit 2.
#pragma once

#include "panelhost/core/panel_host.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace panelhost::cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Command {
    std::string name;      // may be two words ("navdata import")
    std::string usage;
    std::string summary;
    std::function<int(std::vector<std::string> args)> run;
};

class CommandTable {
public:
    void add(Command c) { commands_.push_back(std::move(c)); }

    int dispatch(std::vector<std::string> args, std::ostream& out, std::ostream& err) const {
        if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
            help(out);
            return args.empty() ? 2 : 0;
        }
        // The longest command name that the words start with.
        const Command* best = nullptr;
        size_t best_words = 0;
        for (const auto& c : commands_) {
            std::vector<std::string> words;
            size_t start = 0;
            for (size_t sp; (sp = c.name.find(' ', start)) != std::string::npos; start = sp + 1)
                words.push_back(c.name.substr(start, sp - start));
            words.push_back(c.name.substr(start));
            if (words.size() <= args.size() && words.size() > best_words &&
                std::equal(words.begin(), words.end(), args.begin())) {
                best = &c;
                best_words = words.size();
            }
        }
        if (!best) {
            err << "panelhost: unknown command " << args[0] << " (try panelhost help)\n";
            return 2;
        }
        try {
            return best->run(std::vector<std::string>(args.begin() + static_cast<long>(best_words), args.end()));
        } catch (const UsageError& e) {
            err << "panelhost: " << e.what() << "\nusage: panelhost " << best->usage << "\n";
        } catch (const HostError& e) {
            err << "panelhost: " << e.what() << "\n";
        } catch (const std::exception& e) {
            err << "panelhost: " << e.what() << "\n";
        }
        return 2;
    }

    void help(std::ostream& out) const {
        out << "usage: panelhost COMMAND ...\n";
        for (const auto& c : commands_) out << "  panelhost " << c.usage << "\n      " << c.summary << "\n";
    }

private:
    std::vector<Command> commands_;
};

// Helpers for commands: options are taken out of args wherever they stand.
bool take_option(std::vector<std::string>& args, const std::string& name, std::string& value);
bool take_flag(std::vector<std::string>& args, const std::string& name);
std::string default_gauge_dir();

void add_core_commands(CommandTable& table);
void add_render_commands(CommandTable& table);
void add_cockpit_commands(CommandTable& table);
void add_navimport_commands(CommandTable& table);

} // namespace panelhost::cli
