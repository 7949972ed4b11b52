// The command table of the panelhost program (see commands.h) and the words
// several commands share.
#include "panelhost/cli/commands.h"
#include "command_line/version.h"
#include "panelhost/cli/install_layout.h"
#include "panelhost/core/module_loader.h"
#include "panelhost/scenario/scenario.h"

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace panelhost::cli {

CommandTable::CommandTable() : app_("", "panelhost") {
    command_line::use_style(app_);
    app_.require_subcommand(1);
}

void CommandTable::add(const std::string& name, const std::string& summary, const Definition& define) {
    // Each word but the last is a group ("navdata"), made by its first command.
    CLI::App* at = &app_;
    std::istringstream words(name);
    std::vector<std::string> path;
    for (std::string w; words >> w;) path.push_back(w);
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        CLI::App* group = nullptr;
        try {
            group = at->get_subcommand(path[i]);
        } catch (const CLI::OptionNotFound&) {
            group = at->add_subcommand(path[i]);
            group->require_subcommand(1);
        }
        at = group;
    }
    CLI::App* command = at->add_subcommand(path.back(), summary);
    commands_.emplace_back(command, define(*command));
}

int CommandTable::dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        help(out);
        return args.empty() ? command_line::USAGE_ERROR : 0;
    }
    if (args[0] == "--version") {
        out << "panelhost " << command_line::version() << "\n";
        return 0;
    }
    bool known = false;
    for (const CLI::App* c : app_.get_subcommands({})) known = known || c->get_name() == args[0];
    if (!known) {
        err << "panelhost: unknown command " << args[0] << " (try panelhost help)\n";
        return command_line::USAGE_ERROR;
    }
    try {
        command_line::parse(app_, args);
    } catch (const CLI::ParseError& e) {
        return command_line::report(app_, e, "panelhost", out, err);
    }
    for (const auto& [command, run] : commands_) {
        if (!command->parsed()) continue;
        try {
            return run();
        } catch (const UsageError& e) {
            err << "panelhost: " << e.what() << "\n" << command_line::usage_line(app_) << "\n";
        } catch (const std::exception& e) {  // HostError and the rest: one line
            err << "panelhost: " << e.what() << "\n";
        }
        return command_line::USAGE_ERROR;
    }
    return command_line::USAGE_ERROR;  // not reached: a command is required
}

void CommandTable::help(std::ostream& out) const {
    out << "usage: panelhost COMMAND ...   (panelhost COMMAND --help tells its options)\n"
        << "       panelhost --version\n";
    for (const auto& [command, run] : commands_) {
        std::string name = command->get_name();
        for (const CLI::App* p = command->get_parent(); p && p != &app_; p = p->get_parent())
            name = p->get_name() + " " + name;
        const std::string words = command_line::synopsis(*command);
        out << "  panelhost " << name << (words.empty() ? "" : " " + words) << "\n      "
            << command->get_description() << "\n";
    }
}

void add_gauges_option(CLI::App& app, std::string& gauge_dir) {
    gauge_dir = default_gauge_dir();
    app.add_option("--gauges", gauge_dir, "where bare module names are found")
        ->type_name("DIR")
        ->capture_default_str();
}

void add_modules_argument(CLI::App& app, std::vector<std::string>& modules) {
    app.add_option("MODULE", modules, "gauge modules: bare names in the gauge folder, or paths")->required();
}

void add_frames_option(CLI::App& app, int& frames) {
    app.add_option("--frames", frames, "frames to run")->type_name("N")->capture_default_str();
}

std::string default_gauge_dir() { return layout().gauge_dir.string(); }

void load_modules(Host& host, const std::vector<std::string>& modules, const std::string& gauge_dir) {
    for (const auto& m : modules) host.load(resolve_module(m, gauge_dir, fs::current_path().string()));
}

} // namespace panelhost::cli
