/*
 * Formats the help and usage text of CLI11 apps, and turns what parsing threw into output and an
 * exit status. synopsis() builds the words of a usage line from the options as defined. Style's
 * help and usage_line() both use it; usage_line() applies it to the deepest subcommand that
 * selected() finds. report() shows that subcommand's usage only if parse() ran first, so the
 * subcommands taken are recorded.
 */
#include "command_line/command_line.h"
#include "command_line/version.h"

#include <algorithm>
#include <sstream>

namespace command_line {

namespace {

class Style : public CLI::Formatter {
public:
    // The usage line first (what a reader looks for), then the description.
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        // Sub mode (a subcommand listed inside its parent's help) keeps CLI11's expanded form
        // instead of a usage line of its own.
        if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
        return make_usage(app, name) + make_description(app) + make_positionals(app) + make_groups(app, mode) +
               make_subcommands(app, mode) + "\n" + make_footer(app);
    }
    std::string make_usage(const CLI::App* app, std::string name) const override {
        const std::string words = synopsis(*app);
        return "usage: " + name + (words.empty() ? "" : " " + words) + "\n";
    }
};

// The deepest subcommand taken, and the words that name it ("panelhost navdata import").
const CLI::App* selected(const CLI::App& app, std::string& name) {
    const CLI::App* at = &app;
    name = app.get_name();
    for (;;) {
        // get_subcommands() gives those taken in the parse; following the first at each level
        // reaches the deepest, e.g. "panelhost navdata import" after two steps.
        auto subs = at->get_subcommands();
        if (subs.empty()) return at;
        at = subs.front();
        name += " " + at->get_name();
    }
}

}  // namespace

void use_style(CLI::App& app) { app.formatter(std::make_shared<Style>()); }

void add_version_flag(CLI::App& app, const std::string& program) {
    app.set_version_flag("--version", program + " " + version(), "print the version and exit");
}

std::string synopsis(const CLI::App& app) {
    std::vector<std::string> words;
    for (const CLI::Option* o : app.get_options()) {
        if (o == app.get_help_ptr() || o == app.get_version_ptr()) continue;
        // A vector option or positional takes any number of words.
        const bool many = o->get_items_expected_max() > 1;
        if (o->get_positional()) {
            std::string word = o->get_name(true) + (many ? "..." : "");
            words.push_back(o->get_required() ? word : "[" + word + "]");
            continue;
        }
        const auto& long_names = o->get_lnames();
        // The first long name wins; an option with only short names shows as "-x".
        std::string word = long_names.empty() ? "-" + o->get_snames().front() : "--" + long_names.front();
        if (o->get_expected_max() > 0) {
            // The value's name, without what checks add to it for the help ("N:INT in [0 - 65535]").
            const std::string type = o->get_type_name();
            const std::string value = type.substr(0, type.find(':'));
            // An option whose value may be left out shows that value bracketed: "--name [VALUE]".
            word += o->get_expected_min() == 0 ? " [" + value + "]" : " " + value;
        }
        words.push_back(o->get_required() ? word : "[" + word + "]" + (many ? "..." : ""));
    }
    std::vector<std::string> subcommands;
    // The empty filter lists every subcommand defined, whether or not it was parsed.
    for (const CLI::App* sub : app.get_subcommands({})) subcommands.push_back(sub->get_name());
    if (!subcommands.empty()) words.push_back(CLI::detail::join(subcommands, "|"));
    return CLI::detail::join(words, " ");
}

void parse(CLI::App& app, std::vector<std::string> words) {
    // CLI11's vector form takes the last word first, so the words are passed in reversed.
    std::reverse(words.begin(), words.end());
    app.parse(words);
}

std::string usage_line(const CLI::App& app) {
    std::string name;
    const CLI::App* at = selected(app, name);
    const std::string words = synopsis(*at);
    return "usage: " + name + (words.empty() ? "" : " " + words);
}

int report(const CLI::App& app, const CLI::ParseError& e, const std::string& program, std::ostream& out,
           std::ostream& err) {
    // Help and version arrive as ParseErrors too, but they are answered on the output stream with
    // status 0.
    if (dynamic_cast<const CLI::CallForHelp*>(&e)) {
        out << app.help();
        return 0;
    }
    if (dynamic_cast<const CLI::CallForVersion*>(&e)) {
        out << e.what() << "\n";
        return 0;
    }
    err << program << ": " << e.what() << "\n" << usage_line(app) << "\n";
    return USAGE_ERROR;
}

}  // namespace command_line
